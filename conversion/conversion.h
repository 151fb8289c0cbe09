// The converter's engine, all that a shell includes: map lines into script lines and back, by
// the built-in calls or by a format, a line at a time, a whole text, or streams on threads.
#pragma once

#include "conversion/format.h"   // Format, FormatError, the shipped formats
#include "conversion/lines.h"    // LineSource, LineSink, TextLines, LineSplitter, ConversionError
#include "conversion/maps.h"     // map lines into script lines
#include "conversion/options.h"  // ConversionOptions and the table every shell offers them by
#include "conversion/scripts.h"  // script lines back into a map
#include "conversion/stream.h"   // StreamConverter: many inputs on many threads
#include "conversion/summary.h"  // ConversionSummary: what a conversion wrote and left behind
