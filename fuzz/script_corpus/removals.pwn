public OnPlayerConnect(playerid)
{
    RemoveBuildingForPlayer(playerid, 4019, 1777.8, -1773.9, 12.5, 76.97);
    RemoveBuildingForPlayer(playerid, 4025, 1777.8, -1773.9, 12.5, 76.97);
    return 1;
}
#undef WALL_MODEL
