CreateObject(
    1337, // model
    10.5, -3, 4,
    0, 0, 90
);
CreateObject(1, 2, 3, 4, 5, 6, 7, CreateObject(8, 9, 10, 11, 12, 13, 14));
