#!/usr/bin/env python3
"""Writes the page as one file: the template with its texts, styles, script, worker and engine
inlined, and a Content-Security-Policy that allows exactly these and no connection."""

import argparse
import base64
import hashlib
import html
import json
import pathlib
import re


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", type=pathlib.Path, required=True)
    parser.add_argument("--engine", type=pathlib.Path, required=True, help="the engine's .js")
    parser.add_argument("--texts", type=pathlib.Path, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--output", type=pathlib.Path, required=True)
    args = parser.parse_args()

    texts = json.loads(args.texts.read_text(encoding="utf-8"))
    source = args.source
    template = (source / "page.html").read_text(encoding="utf-8")
    style = (source / "page.css").read_text(encoding="utf-8")
    script = (source / "page.js").read_text(encoding="utf-8")
    wasm = args.engine.with_suffix(".wasm").read_bytes()
    worker = "\n".join([
        "'use strict';",
        f"const ENGINE_WASM = '{base64.b64encode(wasm).decode()}';",
        args.engine.read_text(encoding="utf-8"),
        (source / "worker.js").read_text(encoding="utf-8"),
        (source / "helpers.js").read_text(encoding="utf-8"),
    ])
    # The script reads the worker's source and the texts out of elements that are never run.
    texts_json = json.dumps(texts, ensure_ascii=False)
    for name, text in (("page.css", style), ("page.js", script), ("worker", worker),
                       ("texts", texts_json)):
        if re.search(r"</(script|style)", text, re.IGNORECASE):
            raise SystemExit(f"make_page.py: {name} holds a closing tag")

    policy = "; ".join([
        "default-src 'none'",
        f"script-src {digest(script)} 'wasm-unsafe-eval'",
        f"style-src {digest(style)}",
        "worker-src blob:",
        "img-src data:",
        "connect-src 'none'",
        "base-uri 'none'",
        "form-action 'none'",
    ])
    replacements = {
        "policy": html.escape(policy, quote=False),
        "style": style,
        "script": script,
        "worker": worker,
        "texts-json": texts_json,
        "version": html.escape(args.version),
        # The option boxes, one for each option of the engine's table, in its order.
        "option-boxes": "\n    ".join(
            f'<label><input type="checkbox" id="{html.escape(option["id"])}"> '
            f'{html.escape(option["caption"])}</label>' for option in texts["options"]),
    }
    replacements.update({f"text:{key}": html.escape(value) for key, value in texts.items()
                         if isinstance(value, str)})

    def fill(match):
        key = match.group(1)
        if key not in replacements:
            raise SystemExit(f"make_page.py: page.html names an unknown {{{{{key}}}}}")
        return replacements[key]

    page = re.sub(r"\{\{([a-z:A-Z-]+)\}\}", fill, template)
    args.output.write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()
