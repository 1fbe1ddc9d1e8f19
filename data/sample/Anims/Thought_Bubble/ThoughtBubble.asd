ActionFile
Init
0
Firestarting
0
Invisibility
0
Telekinesis
0
Open
0
Open Psi Float
0
Psi Float
0
Close Psi Float
0
Mount
0
Mount Fast
0
Mount Air
0
Ball Pop
0
Ball Pop Linger
0
Roll
0
Close
0
Closing
0
Inactive
0
Popper Fill
0
Snap Trap
0
Double Jump
0
Into The Mind
0
Bubble Air Melee
0
Bubble Melee Fall
0
Bubble Melee Land
0
[EndHeaders]
[0,1]
[0,2]
[0,3]
[0,4]
[0,5]
[0,6]
[0,7]
[0,8]
[0,9]
[0,10]
[0,11]
[0,12]
[0,13]
[0,14]
[0,15]
[0,16]
[0,17]
[0,18]
[0,19]
[0,20]
[0,21]
[0,22]
[0,23]
[1,16]
[2,16]
[3,16]
[4,16]
[5,16]
[6,16]
[7,16]
[8,16]
[9,16]
[10,16]
[11,16]
[12,16]
[13,16]
[14,16]
[15,16]
[16,1]
[16,2]
[16,3]
[16,4]
[16,5]
[16,6]
[16,7]
[16,8]
[16,9]
[16,10]
[16,11]
[16,12]
[16,13]
[16,14]
[16,15]
[16,17]
[16,18]
[16,19]
[16,20]
[16,21]
[16,22]
[16,23]
[17,16]
[18,16]
[19,16]
[20,16]
[21,16]
[22,16]
[23,16]
[End]
