main()
{
	AddStaticVehicle(411, 1.5, 2.5, 3.5, 90.0, 037, 1);
	Hq(AddStaticVehicleEx(560, -10.0, 20.0, 3.0, 180.0, 7, -1, 600, 1));
	new veh = CreateVehicle(0x1A0, +1, (2), 3, 4.5e1, -1, -1, 60000);
	CreatePickup(1240, 2, 1.0, 2.0, 3.0);
	AddStaticPickup(356, 23, 1.0, 2.0, 3.0, 5);
	CreateDynamicPickup(1242, 1, 1.0, 2.0, 3.0, 4, 5, -1, 100.0);
	print("CreateObject(1, 2, 3) in a string"); // CreateObject(1)
	/* CreateObject(
	   commented out */
}
