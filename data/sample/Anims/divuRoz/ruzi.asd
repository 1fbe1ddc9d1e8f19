ActionFile
Init
0
_Preload
0
Wince
0
Stand
0
Idle General
0
Movement
0
Walk
0
Run
0
Creep
0
Jump
0
Double Jump
0
ZLock Jump
0
Fall
0
Land
0
Land Hard
0
Land Hop
0
Land Tumble
0
Teeter
0
Hit Head
0
Slide
0
Knock Back
0
Cower
0
Hang Ledge
0
Hang Dismount
0
Hang Still
0
Hang Shimmy L
0
Hang Shimmy R
0
Ladder Still
0
Ladder Up
0
Ladder Down
0
Ladder Mount Top
0
Ladder Dismount Top
0
_End
0
Pole Still
0
Pole Up
0
Pole Down
0
Psi Blast
0
Stand Ready
0
Wall Still
0
Wall Move
0
Climb Ledge
0
Tightrope Idle
0
Tightrope Walk
0
Bubble Mount
0
Bubble Mount Fast
0
Bubble Idle
0
Bubble Walk
0
Bubble Jump
0
Bubble Super Jump
0
Bubble Double Jump
0
Bubble Fall
0
Bubble Hit Head
0
Bubble Mount Air
0
Canoe Idle
0
Canoe Move
0
Telekinesis
0
Firestarting
0
Firestarting End
0
PsackOpen
0
PsackClose
0
Trapeze Idle
0
Trapeze Turn
0
[EndHeaders]
[0,1]
[0,2]
1 "anims/divuroz/land.jan" 0.1 1
[0,3]
1 "anims/divuroz/idle.jan" 0.3 0
[0,4]
1 "anims/divuroz/idle.jan" 0.5 0
[0,5]
[0,6]
1 "anims/divuroz/walk.jan" 0.2 0
[0,7]
1 "anims/divuroz/run.jan" 0.2 0
[0,8]
1 "anims/divuroz/creep.jan" 0.2 0
[0,9]
1 "anims/divuroz/jump.jan" 0.1 1
5 JUMPING 0
[0,10]
5 JUMPING 1
1 "anims/divuroz/doublejump.jan" 0.1 1
5 JUMPING 0
[0,11]
1 "anims/divuroz/jump.jan" 0.1 1
[0,12]
1 "anims/divuroz/fall.jan" 0.3 0
[0,13]
1 "anims/divuroz/land.jan" 0.05 1
[0,14]
1 "anims/divuroz/land.jan" 0.05 1
[0,15]
1 "anims/divuroz/land.jan" 0.05 1
[0,16]
1 "anims/divuroz/land.jan" 0.05 1
[0,17]
1 "anims/divuroz/idle.jan" 0.2 0
[0,18]
1 "anims/divuroz/fall.jan" 0.1 0
[0,19]
1 "anims/divuroz/fall.jan" 0.2 0
[0,20]
1 "anims/divuroz/fall.jan" 0.1 0
[0,21]
1 "anims/divuroz/land.jan" 0.2 1
[1,2]
Linked 0,2
[1,3]
Linked 0,3
[1,4]
Linked 0,4
[1,5]
Linked 0,5
[1,6]
Linked 0,6
[1,7]
Linked 0,7
[1,8]
Linked 0,8
[1,9]
Linked 0,9
[1,10]
Linked 0,10
[1,11]
Linked 0,11
[1,12]
Linked 0,12
[1,13]
Linked 0,13
[1,14]
Linked 0,14
[1,15]
Linked 0,15
[1,16]
Linked 0,16
[1,17]
Linked 0,17
[1,18]
Linked 0,18
[1,19]
Linked 0,19
[1,20]
Linked 0,20
[1,21]
Linked 0,21
[2,1]
Linked 0,1
[2,3]
Linked 0,3
[2,4]
Linked 0,4
[2,5]
Linked 0,5
[2,6]
Linked 0,6
[2,7]
Linked 0,7
[2,8]
Linked 0,8
[2,9]
Linked 0,9
[2,10]
Linked 0,10
[2,11]
Linked 0,11
[2,12]
Linked 0,12
[2,13]
Linked 0,13
[2,14]
Linked 0,14
[2,15]
Linked 0,15
[2,16]
Linked 0,16
[2,17]
Linked 0,17
[2,18]
Linked 0,18
[2,19]
Linked 0,19
[2,20]
Linked 0,20
[2,21]
Linked 0,21
[3,1]
Linked 0,1
[3,2]
Linked 0,2
[3,4]
Linked 0,4
[3,5]
Linked 0,5
[3,6]
Linked 0,6
[3,7]
Linked 0,7
[3,8]
Linked 0,8
[3,9]
Linked 0,9
[3,10]
Linked 0,10
[3,11]
Linked 0,11
[3,12]
Linked 0,12
[3,13]
Linked 0,13
[3,14]
Linked 0,14
[3,15]
Linked 0,15
[3,16]
Linked 0,16
[3,17]
Linked 0,17
[3,18]
Linked 0,18
[3,19]
Linked 0,19
[3,20]
Linked 0,20
[3,21]
Linked 0,21
[4,1]
Linked 0,1
[4,2]
Linked 0,2
[4,3]
Linked 0,3
[4,5]
Linked 0,5
[4,6]
Linked 0,6
[4,7]
Linked 0,7
[4,8]
Linked 0,8
[4,9]
Linked 0,9
[4,10]
Linked 0,10
[4,11]
Linked 0,11
[4,12]
Linked 0,12
[4,13]
Linked 0,13
[4,14]
Linked 0,14
[4,15]
Linked 0,15
[4,16]
Linked 0,16
[4,17]
Linked 0,17
[4,18]
Linked 0,18
[4,19]
Linked 0,19
[4,20]
Linked 0,20
[4,21]
Linked 0,21
[5,1]
Linked 0,1
[5,2]
Linked 0,2
[5,3]
Linked 0,3
[5,4]
Linked 0,4
[5,6]
Linked 0,6
[5,7]
Linked 0,7
[5,8]
Linked 0,8
[5,9]
Linked 0,9
[5,10]
Linked 0,10
[5,11]
Linked 0,11
[5,12]
Linked 0,12
[5,13]
Linked 0,13
[5,14]
Linked 0,14
[5,15]
Linked 0,15
[5,16]
Linked 0,16
[5,17]
Linked 0,17
[5,18]
Linked 0,18
[5,19]
Linked 0,19
[5,20]
Linked 0,20
[5,21]
Linked 0,21
[6,1]
Linked 0,1
[6,2]
Linked 0,2
[6,3]
Linked 0,3
[6,4]
Linked 0,4
[6,5]
Linked 0,5
[6,7]
Linked 0,7
[6,8]
Linked 0,8
[6,9]
Linked 0,9
[6,10]
Linked 0,10
[6,11]
Linked 0,11
[6,12]
Linked 0,12
[6,13]
Linked 0,13
[6,14]
Linked 0,14
[6,15]
Linked 0,15
[6,16]
Linked 0,16
[6,17]
Linked 0,17
[6,18]
Linked 0,18
[6,19]
Linked 0,19
[6,20]
Linked 0,20
[6,21]
Linked 0,21
[7,1]
Linked 0,1
[7,2]
Linked 0,2
[7,3]
Linked 0,3
[7,4]
Linked 0,4
[7,5]
Linked 0,5
[7,6]
Linked 0,6
[7,8]
Linked 0,8
[7,9]
Linked 0,9
[7,10]
Linked 0,10
[7,11]
Linked 0,11
[7,12]
Linked 0,12
[7,13]
Linked 0,13
[7,14]
Linked 0,14
[7,15]
Linked 0,15
[7,16]
Linked 0,16
[7,17]
Linked 0,17
[7,18]
Linked 0,18
[7,19]
Linked 0,19
[7,20]
Linked 0,20
[7,21]
Linked 0,21
[8,1]
Linked 0,1
[8,2]
Linked 0,2
[8,3]
Linked 0,3
[8,4]
Linked 0,4
[8,5]
Linked 0,5
[8,6]
Linked 0,6
[8,7]
Linked 0,7
[8,9]
Linked 0,9
[8,10]
Linked 0,10
[8,11]
Linked 0,11
[8,12]
Linked 0,12
[8,13]
Linked 0,13
[8,14]
Linked 0,14
[8,15]
Linked 0,15
[8,16]
Linked 0,16
[8,17]
Linked 0,17
[8,18]
Linked 0,18
[8,19]
Linked 0,19
[8,20]
Linked 0,20
[8,21]
Linked 0,21
[9,1]
Linked 0,1
[9,2]
Linked 0,2
[9,3]
Linked 0,3
[9,4]
Linked 0,4
[9,5]
Linked 0,5
[9,6]
Linked 0,6
[9,7]
Linked 0,7
[9,8]
Linked 0,8
[9,10]
Linked 0,10
[9,11]
Linked 0,11
[9,12]
Linked 0,12
[9,13]
Linked 0,13
[9,14]
Linked 0,14
[9,15]
Linked 0,15
[9,16]
Linked 0,16
[9,17]
Linked 0,17
[9,18]
Linked 0,18
[9,19]
Linked 0,19
[9,20]
Linked 0,20
[9,21]
Linked 0,21
[10,1]
Linked 0,1
[10,2]
Linked 0,2
[10,3]
Linked 0,3
[10,4]
Linked 0,4
[10,5]
Linked 0,5
[10,6]
Linked 0,6
[10,7]
Linked 0,7
[10,8]
Linked 0,8
[10,9]
Linked 0,9
[10,11]
Linked 0,11
[10,12]
Linked 0,12
[10,13]
Linked 0,13
[10,14]
Linked 0,14
[10,15]
Linked 0,15
[10,16]
Linked 0,16
[10,17]
Linked 0,17
[10,18]
Linked 0,18
[10,19]
Linked 0,19
[10,20]
Linked 0,20
[10,21]
Linked 0,21
[11,1]
Linked 0,1
[11,2]
Linked 0,2
[11,3]
Linked 0,3
[11,4]
Linked 0,4
[11,5]
Linked 0,5
[11,6]
Linked 0,6
[11,7]
Linked 0,7
[11,8]
Linked 0,8
[11,9]
Linked 0,9
[11,10]
Linked 0,10
[11,12]
Linked 0,12
[11,13]
Linked 0,13
[11,14]
Linked 0,14
[11,15]
Linked 0,15
[11,16]
Linked 0,16
[11,17]
Linked 0,17
[11,18]
Linked 0,18
[11,19]
Linked 0,19
[11,20]
Linked 0,20
[11,21]
Linked 0,21
[12,1]
Linked 0,1
[12,2]
Linked 0,2
[12,3]
Linked 0,3
[12,4]
Linked 0,4
[12,5]
Linked 0,5
[12,6]
Linked 0,6
[12,7]
Linked 0,7
[12,8]
Linked 0,8
[12,9]
Linked 0,9
[12,10]
Linked 0,10
[12,11]
Linked 0,11
[12,13]
Linked 0,13
[12,14]
Linked 0,14
[12,15]
Linked 0,15
[12,16]
Linked 0,16
[12,17]
Linked 0,17
[12,18]
Linked 0,18
[12,19]
Linked 0,19
[12,20]
Linked 0,20
[12,21]
Linked 0,21
[13,1]
Linked 0,1
[13,2]
Linked 0,2
[13,3]
Linked 0,3
[13,4]
Linked 0,4
[13,5]
Linked 0,5
[13,6]
Linked 0,6
[13,7]
Linked 0,7
[13,8]
Linked 0,8
[13,9]
Linked 0,9
[13,10]
Linked 0,10
[13,11]
Linked 0,11
[13,12]
Linked 0,12
[13,14]
Linked 0,14
[13,15]
Linked 0,15
[13,16]
Linked 0,16
[13,17]
Linked 0,17
[13,18]
Linked 0,18
[13,19]
Linked 0,19
[13,20]
Linked 0,20
[13,21]
Linked 0,21
[14,1]
Linked 0,1
[14,2]
Linked 0,2
[14,3]
Linked 0,3
[14,4]
Linked 0,4
[14,5]
Linked 0,5
[14,6]
Linked 0,6
[14,7]
Linked 0,7
[14,8]
Linked 0,8
[14,9]
Linked 0,9
[14,10]
Linked 0,10
[14,11]
Linked 0,11
[14,12]
Linked 0,12
[14,13]
Linked 0,13
[14,15]
Linked 0,15
[14,16]
Linked 0,16
[14,17]
Linked 0,17
[14,18]
Linked 0,18
[14,19]
Linked 0,19
[14,20]
Linked 0,20
[14,21]
Linked 0,21
[15,1]
Linked 0,1
[15,2]
Linked 0,2
[15,3]
Linked 0,3
[15,4]
Linked 0,4
[15,5]
Linked 0,5
[15,6]
Linked 0,6
[15,7]
Linked 0,7
[15,8]
Linked 0,8
[15,9]
Linked 0,9
[15,10]
Linked 0,10
[15,11]
Linked 0,11
[15,12]
Linked 0,12
[15,13]
Linked 0,13
[15,14]
Linked 0,14
[15,16]
Linked 0,16
[15,17]
Linked 0,17
[15,18]
Linked 0,18
[15,19]
Linked 0,19
[15,20]
Linked 0,20
[15,21]
Linked 0,21
[16,1]
Linked 0,1
[16,2]
Linked 0,2
[16,3]
Linked 0,3
[16,4]
Linked 0,4
[16,5]
Linked 0,5
[16,6]
Linked 0,6
[16,7]
Linked 0,7
[16,8]
Linked 0,8
[16,9]
Linked 0,9
[16,10]
Linked 0,10
[16,11]
Linked 0,11
[16,12]
Linked 0,12
[16,13]
Linked 0,13
[16,14]
Linked 0,14
[16,15]
Linked 0,15
[16,17]
Linked 0,17
[16,18]
Linked 0,18
[16,19]
Linked 0,19
[16,20]
Linked 0,20
[16,21]
Linked 0,21
[17,1]
Linked 0,1
[17,2]
Linked 0,2
[17,3]
Linked 0,3
[17,4]
Linked 0,4
[17,5]
Linked 0,5
[17,6]
Linked 0,6
[17,7]
Linked 0,7
[17,8]
Linked 0,8
[17,9]
Linked 0,9
[17,10]
Linked 0,10
[17,11]
Linked 0,11
[17,12]
Linked 0,12
[17,13]
Linked 0,13
[17,14]
Linked 0,14
[17,15]
Linked 0,15
[17,16]
Linked 0,16
[17,18]
Linked 0,18
[17,19]
Linked 0,19
[17,20]
Linked 0,20
[17,21]
Linked 0,21
[18,1]
Linked 0,1
[18,2]
Linked 0,2
[18,3]
Linked 0,3
[18,4]
Linked 0,4
[18,5]
Linked 0,5
[18,6]
Linked 0,6
[18,7]
Linked 0,7
[18,8]
Linked 0,8
[18,9]
Linked 0,9
[18,10]
Linked 0,10
[18,11]
Linked 0,11
[18,12]
Linked 0,12
[18,13]
Linked 0,13
[18,14]
Linked 0,14
[18,15]
Linked 0,15
[18,16]
Linked 0,16
[18,17]
Linked 0,17
[18,19]
Linked 0,19
[18,20]
Linked 0,20
[18,21]
Linked 0,21
[19,1]
Linked 0,1
[19,2]
Linked 0,2
[19,3]
Linked 0,3
[19,4]
Linked 0,4
[19,5]
Linked 0,5
[19,6]
Linked 0,6
[19,7]
Linked 0,7
[19,8]
Linked 0,8
[19,9]
Linked 0,9
[19,10]
Linked 0,10
[19,11]
Linked 0,11
[19,12]
Linked 0,12
[19,13]
Linked 0,13
[19,14]
Linked 0,14
[19,15]
Linked 0,15
[19,16]
Linked 0,16
[19,17]
Linked 0,17
[19,18]
Linked 0,18
[19,20]
Linked 0,20
[19,21]
Linked 0,21
[20,1]
Linked 0,1
[20,2]
Linked 0,2
[20,3]
Linked 0,3
[20,4]
Linked 0,4
[20,5]
Linked 0,5
[20,6]
Linked 0,6
[20,7]
Linked 0,7
[20,8]
Linked 0,8
[20,9]
Linked 0,9
[20,10]
Linked 0,10
[20,11]
Linked 0,11
[20,12]
Linked 0,12
[20,13]
Linked 0,13
[20,14]
Linked 0,14
[20,15]
Linked 0,15
[20,16]
Linked 0,16
[20,17]
Linked 0,17
[20,18]
Linked 0,18
[20,19]
Linked 0,19
[20,21]
Linked 0,21
[21,1]
Linked 0,1
[21,2]
Linked 0,2
[21,3]
Linked 0,3
[21,4]
Linked 0,4
[21,5]
Linked 0,5
[21,6]
Linked 0,6
[21,7]
Linked 0,7
[21,8]
Linked 0,8
[21,9]
Linked 0,9
[21,10]
Linked 0,10
[21,11]
Linked 0,11
[21,12]
Linked 0,12
[21,13]
Linked 0,13
[21,14]
Linked 0,14
[21,15]
Linked 0,15
[21,16]
Linked 0,16
[21,17]
Linked 0,17
[21,18]
Linked 0,18
[21,19]
Linked 0,19
[21,20]
Linked 0,20
[0,27]
1 "anims/divuroz/ladder_still.jan" 0.2 0
[0,28]
1 "anims/divuroz/ladder_up.jan" 0.15 0
[0,29]
1 "anims/divuroz/ladder_down.jan" 0.15 0
[0,30]
5 LADDERMOUNTTOP 1
1 "anims/divuroz/ladder_mount_top.jan" 0.1 1
5 LADDERMOUNTTOP 0
2 Ladder Still
[0,31]
5 LADDERDISMOUNTTOP 1
5 LADDERMOUNTTOP 1
1 "anims/divuroz/ladder_dismount_top.jan" 0.1 1
5 LADDERDISMOUNTTOP 0
5 LADDERMOUNTTOP 0
2 Stand
[32,30]
5 LADDERMOUNTTOP 0
[32,31]
5 LADDERDISMOUNTTOP 0
5 LADDERMOUNTTOP 0
[1,27]
Linked 0,27
[2,27]
Linked 0,27
[3,27]
Linked 0,27
[4,27]
Linked 0,27
[5,27]
Linked 0,27
[6,27]
Linked 0,27
[7,27]
Linked 0,27
[8,27]
Linked 0,27
[9,27]
Linked 0,27
[10,27]
Linked 0,27
[11,27]
Linked 0,27
[12,27]
Linked 0,27
[13,27]
Linked 0,27
[14,27]
Linked 0,27
[15,27]
Linked 0,27
[16,27]
Linked 0,27
[17,27]
Linked 0,27
[18,27]
Linked 0,27
[19,27]
Linked 0,27
[20,27]
Linked 0,27
[21,27]
Linked 0,27
[22,27]
Linked 0,27
[23,27]
Linked 0,27
[24,27]
Linked 0,27
[25,27]
Linked 0,27
[26,27]
Linked 0,27
[28,27]
Linked 0,27
[29,27]
Linked 0,27
[30,27]
Linked 0,27
[31,27]
Linked 0,27
[27,2]
Linked 0,2
[27,3]
Linked 0,3
[27,4]
Linked 0,4
[27,6]
Linked 0,6
[27,7]
Linked 0,7
[27,8]
Linked 0,8
[27,9]
Linked 0,9
[27,10]
Linked 0,10
[27,11]
Linked 0,11
[27,12]
Linked 0,12
[27,13]
Linked 0,13
[27,14]
Linked 0,14
[27,15]
Linked 0,15
[27,16]
Linked 0,16
[27,17]
Linked 0,17
[27,18]
Linked 0,18
[27,19]
Linked 0,19
[27,20]
Linked 0,20
[27,21]
Linked 0,21
[27,28]
Linked 0,28
[27,29]
Linked 0,29
[27,30]
Linked 0,30
[27,31]
Linked 0,31
[1,28]
Linked 0,28
[2,28]
Linked 0,28
[3,28]
Linked 0,28
[4,28]
Linked 0,28
[5,28]
Linked 0,28
[6,28]
Linked 0,28
[7,28]
Linked 0,28
[8,28]
Linked 0,28
[9,28]
Linked 0,28
[10,28]
Linked 0,28
[11,28]
Linked 0,28
[12,28]
Linked 0,28
[13,28]
Linked 0,28
[14,28]
Linked 0,28
[15,28]
Linked 0,28
[16,28]
Linked 0,28
[17,28]
Linked 0,28
[18,28]
Linked 0,28
[19,28]
Linked 0,28
[20,28]
Linked 0,28
[21,28]
Linked 0,28
[22,28]
Linked 0,28
[23,28]
Linked 0,28
[24,28]
Linked 0,28
[25,28]
Linked 0,28
[26,28]
Linked 0,28
[29,28]
Linked 0,28
[30,28]
Linked 0,28
[31,28]
Linked 0,28
[28,2]
Linked 0,2
[28,3]
Linked 0,3
[28,4]
Linked 0,4
[28,6]
Linked 0,6
[28,7]
Linked 0,7
[28,8]
Linked 0,8
[28,9]
Linked 0,9
[28,10]
Linked 0,10
[28,11]
Linked 0,11
[28,12]
Linked 0,12
[28,13]
Linked 0,13
[28,14]
Linked 0,14
[28,15]
Linked 0,15
[28,16]
Linked 0,16
[28,17]
Linked 0,17
[28,18]
Linked 0,18
[28,19]
Linked 0,19
[28,20]
Linked 0,20
[28,21]
Linked 0,21
[28,29]
Linked 0,29
[28,30]
Linked 0,30
[28,31]
Linked 0,31
[1,29]
Linked 0,29
[2,29]
Linked 0,29
[3,29]
Linked 0,29
[4,29]
Linked 0,29
[5,29]
Linked 0,29
[6,29]
Linked 0,29
[7,29]
Linked 0,29
[8,29]
Linked 0,29
[9,29]
Linked 0,29
[10,29]
Linked 0,29
[11,29]
Linked 0,29
[12,29]
Linked 0,29
[13,29]
Linked 0,29
[14,29]
Linked 0,29
[15,29]
Linked 0,29
[16,29]
Linked 0,29
[17,29]
Linked 0,29
[18,29]
Linked 0,29
[19,29]
Linked 0,29
[20,29]
Linked 0,29
[21,29]
Linked 0,29
[22,29]
Linked 0,29
[23,29]
Linked 0,29
[24,29]
Linked 0,29
[25,29]
Linked 0,29
[26,29]
Linked 0,29
[30,29]
Linked 0,29
[31,29]
Linked 0,29
[29,2]
Linked 0,2
[29,3]
Linked 0,3
[29,4]
Linked 0,4
[29,6]
Linked 0,6
[29,7]
Linked 0,7
[29,8]
Linked 0,8
[29,9]
Linked 0,9
[29,10]
Linked 0,10
[29,11]
Linked 0,11
[29,12]
Linked 0,12
[29,13]
Linked 0,13
[29,14]
Linked 0,14
[29,15]
Linked 0,15
[29,16]
Linked 0,16
[29,17]
Linked 0,17
[29,18]
Linked 0,18
[29,19]
Linked 0,19
[29,20]
Linked 0,20
[29,21]
Linked 0,21
[29,30]
Linked 0,30
[29,31]
Linked 0,31
[1,30]
Linked 0,30
[2,30]
Linked 0,30
[3,30]
Linked 0,30
[4,30]
Linked 0,30
[5,30]
Linked 0,30
[6,30]
Linked 0,30
[7,30]
Linked 0,30
[8,30]
Linked 0,30
[9,30]
Linked 0,30
[10,30]
Linked 0,30
[11,30]
Linked 0,30
[12,30]
Linked 0,30
[13,30]
Linked 0,30
[14,30]
Linked 0,30
[15,30]
Linked 0,30
[16,30]
Linked 0,30
[17,30]
Linked 0,30
[18,30]
Linked 0,30
[19,30]
Linked 0,30
[20,30]
Linked 0,30
[21,30]
Linked 0,30
[22,30]
Linked 0,30
[23,30]
Linked 0,30
[24,30]
Linked 0,30
[25,30]
Linked 0,30
[26,30]
Linked 0,30
[31,30]
Linked 0,30
[30,2]
Linked 0,2
[30,3]
Linked 0,3
[30,4]
Linked 0,4
[30,6]
Linked 0,6
[30,7]
Linked 0,7
[30,8]
Linked 0,8
[30,9]
Linked 0,9
[30,10]
Linked 0,10
[30,11]
Linked 0,11
[30,12]
Linked 0,12
[30,13]
Linked 0,13
[30,14]
Linked 0,14
[30,15]
Linked 0,15
[30,16]
Linked 0,16
[30,17]
Linked 0,17
[30,18]
Linked 0,18
[30,19]
Linked 0,19
[30,20]
Linked 0,20
[30,21]
Linked 0,21
[30,31]
Linked 0,31
[1,31]
Linked 0,31
[2,31]
Linked 0,31
[3,31]
Linked 0,31
[4,31]
Linked 0,31
[5,31]
Linked 0,31
[6,31]
Linked 0,31
[7,31]
Linked 0,31
[8,31]
Linked 0,31
[9,31]
Linked 0,31
[10,31]
Linked 0,31
[11,31]
Linked 0,31
[12,31]
Linked 0,31
[13,31]
Linked 0,31
[14,31]
Linked 0,31
[15,31]
Linked 0,31
[16,31]
Linked 0,31
[17,31]
Linked 0,31
[18,31]
Linked 0,31
[19,31]
Linked 0,31
[20,31]
Linked 0,31
[21,31]
Linked 0,31
[22,31]
Linked 0,31
[23,31]
Linked 0,31
[24,31]
Linked 0,31
[25,31]
Linked 0,31
[26,31]
Linked 0,31
[31,2]
Linked 0,2
[31,3]
Linked 0,3
[31,4]
Linked 0,4
[31,6]
Linked 0,6
[31,7]
Linked 0,7
[31,8]
Linked 0,8
[31,9]
Linked 0,9
[31,10]
Linked 0,10
[31,11]
Linked 0,11
[31,12]
Linked 0,12
[31,13]
Linked 0,13
[31,14]
Linked 0,14
[31,15]
Linked 0,15
[31,16]
Linked 0,16
[31,17]
Linked 0,17
[31,18]
Linked 0,18
[31,19]
Linked 0,19
[31,20]
Linked 0,20
[31,21]
Linked 0,21
[0,33]
1 "anims/divuroz/pole_still.jan" 0.2 0
[0,34]
1 "anims/divuroz/pole_up.jan" 0.15 0
[0,35]
1 "anims/divuroz/pole_down.jan" 0.15 0
[33,27]
Linked 0,27
[34,27]
Linked 0,27
[35,27]
Linked 0,27
[27,33]
Linked 0,33
[27,34]
Linked 0,34
[27,35]
Linked 0,35
[33,28]
Linked 0,28
[34,28]
Linked 0,28
[35,28]
Linked 0,28
[28,33]
Linked 0,33
[28,34]
Linked 0,34
[28,35]
Linked 0,35
[33,29]
Linked 0,29
[34,29]
Linked 0,29
[35,29]
Linked 0,29
[29,33]
Linked 0,33
[29,34]
Linked 0,34
[29,35]
Linked 0,35
[33,30]
Linked 0,30
[34,30]
Linked 0,30
[35,30]
Linked 0,30
[30,33]
Linked 0,33
[30,34]
Linked 0,34
[30,35]
Linked 0,35
[1,33]
Linked 0,33
[2,33]
Linked 0,33
[3,33]
Linked 0,33
[4,33]
Linked 0,33
[5,33]
Linked 0,33
[6,33]
Linked 0,33
[7,33]
Linked 0,33
[8,33]
Linked 0,33
[9,33]
Linked 0,33
[10,33]
Linked 0,33
[11,33]
Linked 0,33
[12,33]
Linked 0,33
[13,33]
Linked 0,33
[14,33]
Linked 0,33
[15,33]
Linked 0,33
[16,33]
Linked 0,33
[17,33]
Linked 0,33
[18,33]
Linked 0,33
[19,33]
Linked 0,33
[20,33]
Linked 0,33
[21,33]
Linked 0,33
[22,33]
Linked 0,33
[23,33]
Linked 0,33
[24,33]
Linked 0,33
[25,33]
Linked 0,33
[26,33]
Linked 0,33
[31,33]
Linked 0,33
[34,33]
Linked 0,33
[35,33]
Linked 0,33
[33,2]
Linked 0,2
[33,3]
Linked 0,3
[33,4]
Linked 0,4
[33,6]
Linked 0,6
[33,7]
Linked 0,7
[33,8]
Linked 0,8
[33,9]
Linked 0,9
[33,10]
Linked 0,10
[33,11]
Linked 0,11
[33,12]
Linked 0,12
[33,13]
Linked 0,13
[33,14]
Linked 0,14
[33,15]
Linked 0,15
[33,16]
Linked 0,16
[33,17]
Linked 0,17
[33,18]
Linked 0,18
[33,19]
Linked 0,19
[33,20]
Linked 0,20
[33,21]
Linked 0,21
[33,31]
Linked 0,31
[33,34]
Linked 0,34
[33,35]
Linked 0,35
[1,34]
Linked 0,34
[2,34]
Linked 0,34
[3,34]
Linked 0,34
[4,34]
Linked 0,34
[5,34]
Linked 0,34
[6,34]
Linked 0,34
[7,34]
Linked 0,34
[8,34]
Linked 0,34
[9,34]
Linked 0,34
[10,34]
Linked 0,34
[11,34]
Linked 0,34
[12,34]
Linked 0,34
[13,34]
Linked 0,34
[14,34]
Linked 0,34
[15,34]
Linked 0,34
[16,34]
Linked 0,34
[17,34]
Linked 0,34
[18,34]
Linked 0,34
[19,34]
Linked 0,34
[20,34]
Linked 0,34
[21,34]
Linked 0,34
[22,34]
Linked 0,34
[23,34]
Linked 0,34
[24,34]
Linked 0,34
[25,34]
Linked 0,34
[26,34]
Linked 0,34
[31,34]
Linked 0,34
[35,34]
Linked 0,34
[34,2]
Linked 0,2
[34,3]
Linked 0,3
[34,4]
Linked 0,4
[34,6]
Linked 0,6
[34,7]
Linked 0,7
[34,8]
Linked 0,8
[34,9]
Linked 0,9
[34,10]
Linked 0,10
[34,11]
Linked 0,11
[34,12]
Linked 0,12
[34,13]
Linked 0,13
[34,14]
Linked 0,14
[34,15]
Linked 0,15
[34,16]
Linked 0,16
[34,17]
Linked 0,17
[34,18]
Linked 0,18
[34,19]
Linked 0,19
[34,20]
Linked 0,20
[34,21]
Linked 0,21
[34,31]
Linked 0,31
[34,35]
Linked 0,35
[1,35]
Linked 0,35
[2,35]
Linked 0,35
[3,35]
Linked 0,35
[4,35]
Linked 0,35
[5,35]
Linked 0,35
[6,35]
Linked 0,35
[7,35]
Linked 0,35
[8,35]
Linked 0,35
[9,35]
Linked 0,35
[10,35]
Linked 0,35
[11,35]
Linked 0,35
[12,35]
Linked 0,35
[13,35]
Linked 0,35
[14,35]
Linked 0,35
[15,35]
Linked 0,35
[16,35]
Linked 0,35
[17,35]
Linked 0,35
[18,35]
Linked 0,35
[19,35]
Linked 0,35
[20,35]
Linked 0,35
[21,35]
Linked 0,35
[22,35]
Linked 0,35
[23,35]
Linked 0,35
[24,35]
Linked 0,35
[25,35]
Linked 0,35
[26,35]
Linked 0,35
[31,35]
Linked 0,35
[35,2]
Linked 0,2
[35,3]
Linked 0,3
[35,4]
Linked 0,4
[35,6]
Linked 0,6
[35,7]
Linked 0,7
[35,8]
Linked 0,8
[35,9]
Linked 0,9
[35,10]
Linked 0,10
[35,11]
Linked 0,11
[35,12]
Linked 0,12
[35,13]
Linked 0,13
[35,14]
Linked 0,14
[35,15]
Linked 0,15
[35,16]
Linked 0,16
[35,17]
Linked 0,17
[35,18]
Linked 0,18
[35,19]
Linked 0,19
[35,20]
Linked 0,20
[35,21]
Linked 0,21
[35,31]
Linked 0,31
[0,36]
1 "anims/divuroz/psi_blast.jan" 0.1 1
2 Stand
[0,37]
1 "anims/divuroz/standready.jan" 0.2 0
[3,36]
Linked 0,36
[4,36]
Linked 0,36
[5,36]
Linked 0,36
[6,36]
Linked 0,36
[7,36]
Linked 0,36
[8,36]
Linked 0,36
[13,36]
Linked 0,36
[37,36]
Linked 0,36
[36,3]
Linked 0,3
[36,4]
Linked 0,4
[36,5]
Linked 0,5
[36,9]
Linked 0,9
[36,12]
Linked 0,12
[36,37]
Linked 0,37
[3,37]
Linked 0,37
[4,37]
Linked 0,37
[5,37]
Linked 0,37
[6,37]
Linked 0,37
[7,37]
Linked 0,37
[8,37]
Linked 0,37
[13,37]
Linked 0,37
[37,3]
Linked 0,3
[37,4]
Linked 0,4
[37,5]
Linked 0,5
[37,9]
Linked 0,9
[37,12]
Linked 0,12
[0,38]
1 "anims/divuroz/wall_still.jan" 0.2 0
[0,39]
[0,40]
5 MOUNTING_LEDGE 1
5 LADDERMOUNTTOP 1
1 "anims/divuroz/wall_mount_top.jan" 0.1 1
5 MOUNTING_LEDGE 0
5 LADDERMOUNTTOP 0
2 Stand
[1,38]
Linked 0,38
[2,38]
Linked 0,38
[3,38]
Linked 0,38
[4,38]
Linked 0,38
[5,38]
Linked 0,38
[6,38]
Linked 0,38
[7,38]
Linked 0,38
[8,38]
Linked 0,38
[9,38]
Linked 0,38
[10,38]
Linked 0,38
[11,38]
Linked 0,38
[12,38]
Linked 0,38
[13,38]
Linked 0,38
[14,38]
Linked 0,38
[15,38]
Linked 0,38
[16,38]
Linked 0,38
[17,38]
Linked 0,38
[18,38]
Linked 0,38
[19,38]
Linked 0,38
[20,38]
Linked 0,38
[21,38]
Linked 0,38
[27,38]
Linked 0,38
[28,38]
Linked 0,38
[29,38]
Linked 0,38
[30,38]
Linked 0,38
[31,38]
Linked 0,38
[33,38]
Linked 0,38
[34,38]
Linked 0,38
[35,38]
Linked 0,38
[36,38]
Linked 0,38
[37,38]
Linked 0,38
[39,38]
Linked 0,38
[40,38]
Linked 0,38
[38,2]
Linked 0,2
[38,3]
Linked 0,3
[38,4]
Linked 0,4
[38,5]
Linked 0,5
[38,6]
Linked 0,6
[38,7]
Linked 0,7
[38,8]
Linked 0,8
[38,9]
Linked 0,9
[38,10]
Linked 0,10
[38,11]
Linked 0,11
[38,12]
Linked 0,12
[38,13]
Linked 0,13
[38,14]
Linked 0,14
[38,15]
Linked 0,15
[38,16]
Linked 0,16
[38,17]
Linked 0,17
[38,18]
Linked 0,18
[38,19]
Linked 0,19
[38,20]
Linked 0,20
[38,21]
Linked 0,21
[38,27]
Linked 0,27
[38,28]
Linked 0,28
[38,29]
Linked 0,29
[38,30]
Linked 0,30
[38,31]
Linked 0,31
[38,33]
Linked 0,33
[38,34]
Linked 0,34
[38,35]
Linked 0,35
[38,36]
Linked 0,36
[38,37]
Linked 0,37
[1,39]
Linked 0,39
[2,39]
Linked 0,39
[3,39]
Linked 0,39
[4,39]
Linked 0,39
[5,39]
Linked 0,39
[6,39]
Linked 0,39
[7,39]
Linked 0,39
[8,39]
Linked 0,39
[9,39]
Linked 0,39
[10,39]
Linked 0,39
[11,39]
Linked 0,39
[12,39]
Linked 0,39
[13,39]
Linked 0,39
[14,39]
Linked 0,39
[15,39]
Linked 0,39
[16,39]
Linked 0,39
[17,39]
Linked 0,39
[18,39]
Linked 0,39
[19,39]
Linked 0,39
[20,39]
Linked 0,39
[21,39]
Linked 0,39
[27,39]
Linked 0,39
[28,39]
Linked 0,39
[29,39]
Linked 0,39
[30,39]
Linked 0,39
[31,39]
Linked 0,39
[33,39]
Linked 0,39
[34,39]
Linked 0,39
[35,39]
Linked 0,39
[36,39]
Linked 0,39
[37,39]
Linked 0,39
[38,39]
Linked 0,39
[40,39]
Linked 0,39
[39,2]
Linked 0,2
[39,3]
Linked 0,3
[39,4]
Linked 0,4
[39,5]
Linked 0,5
[39,6]
Linked 0,6
[39,7]
Linked 0,7
[39,8]
Linked 0,8
[39,9]
Linked 0,9
[39,10]
Linked 0,10
[39,11]
Linked 0,11
[39,12]
Linked 0,12
[39,13]
Linked 0,13
[39,14]
Linked 0,14
[39,15]
Linked 0,15
[39,16]
Linked 0,16
[39,17]
Linked 0,17
[39,18]
Linked 0,18
[39,19]
Linked 0,19
[39,20]
Linked 0,20
[39,21]
Linked 0,21
[39,27]
Linked 0,27
[39,28]
Linked 0,28
[39,29]
Linked 0,29
[39,30]
Linked 0,30
[39,31]
Linked 0,31
[39,33]
Linked 0,33
[39,34]
Linked 0,34
[39,35]
Linked 0,35
[39,36]
Linked 0,36
[39,37]
Linked 0,37
[1,40]
Linked 0,40
[2,40]
Linked 0,40
[3,40]
Linked 0,40
[4,40]
Linked 0,40
[5,40]
Linked 0,40
[6,40]
Linked 0,40
[7,40]
Linked 0,40
[8,40]
Linked 0,40
[9,40]
Linked 0,40
[10,40]
Linked 0,40
[11,40]
Linked 0,40
[12,40]
Linked 0,40
[13,40]
Linked 0,40
[14,40]
Linked 0,40
[15,40]
Linked 0,40
[16,40]
Linked 0,40
[17,40]
Linked 0,40
[18,40]
Linked 0,40
[19,40]
Linked 0,40
[20,40]
Linked 0,40
[21,40]
Linked 0,40
[27,40]
Linked 0,40
[28,40]
Linked 0,40
[29,40]
Linked 0,40
[30,40]
Linked 0,40
[31,40]
Linked 0,40
[33,40]
Linked 0,40
[34,40]
Linked 0,40
[35,40]
Linked 0,40
[36,40]
Linked 0,40
[37,40]
Linked 0,40
[38,40]
Linked 0,40
[39,40]
Linked 0,40
[40,2]
Linked 0,2
[40,3]
Linked 0,3
[40,4]
Linked 0,4
[40,5]
Linked 0,5
[40,6]
Linked 0,6
[40,7]
Linked 0,7
[40,8]
Linked 0,8
[40,9]
Linked 0,9
[40,10]
Linked 0,10
[40,11]
Linked 0,11
[40,12]
Linked 0,12
[40,13]
Linked 0,13
[40,14]
Linked 0,14
[40,15]
Linked 0,15
[40,16]
Linked 0,16
[40,17]
Linked 0,17
[40,18]
Linked 0,18
[40,19]
Linked 0,19
[40,20]
Linked 0,20
[40,21]
Linked 0,21
[40,27]
Linked 0,27
[40,28]
Linked 0,28
[40,29]
Linked 0,29
[40,30]
Linked 0,30
[40,31]
Linked 0,31
[40,33]
Linked 0,33
[40,34]
Linked 0,34
[40,35]
Linked 0,35
[40,36]
Linked 0,36
[40,37]
Linked 0,37
[0,41]
1 "anims/divuroz/tightrope_idle.jan" 0.2 0
[0,42]
[1,41]
Linked 0,41
[2,41]
Linked 0,41
[3,41]
Linked 0,41
[4,41]
Linked 0,41
[5,41]
Linked 0,41
[6,41]
Linked 0,41
[7,41]
Linked 0,41
[8,41]
Linked 0,41
[9,41]
Linked 0,41
[10,41]
Linked 0,41
[11,41]
Linked 0,41
[12,41]
Linked 0,41
[13,41]
Linked 0,41
[14,41]
Linked 0,41
[15,41]
Linked 0,41
[16,41]
Linked 0,41
[17,41]
Linked 0,41
[18,41]
Linked 0,41
[19,41]
Linked 0,41
[20,41]
Linked 0,41
[21,41]
Linked 0,41
[27,41]
Linked 0,41
[28,41]
Linked 0,41
[29,41]
Linked 0,41
[30,41]
Linked 0,41
[31,41]
Linked 0,41
[33,41]
Linked 0,41
[34,41]
Linked 0,41
[35,41]
Linked 0,41
[36,41]
Linked 0,41
[37,41]
Linked 0,41
[38,41]
Linked 0,41
[39,41]
Linked 0,41
[40,41]
Linked 0,41
[42,41]
Linked 0,41
[41,2]
Linked 0,2
[41,3]
Linked 0,3
[41,4]
Linked 0,4
[41,5]
Linked 0,5
[41,6]
Linked 0,6
[41,7]
Linked 0,7
[41,8]
Linked 0,8
[41,9]
Linked 0,9
[41,10]
Linked 0,10
[41,11]
Linked 0,11
[41,12]
Linked 0,12
[41,13]
Linked 0,13
[41,14]
Linked 0,14
[41,15]
Linked 0,15
[41,16]
Linked 0,16
[41,17]
Linked 0,17
[41,18]
Linked 0,18
[41,19]
Linked 0,19
[41,20]
Linked 0,20
[41,21]
Linked 0,21
[41,27]
Linked 0,27
[41,28]
Linked 0,28
[41,29]
Linked 0,29
[41,30]
Linked 0,30
[41,31]
Linked 0,31
[41,33]
Linked 0,33
[41,34]
Linked 0,34
[41,35]
Linked 0,35
[41,36]
Linked 0,36
[41,37]
Linked 0,37
[41,38]
Linked 0,38
[41,39]
Linked 0,39
[41,40]
Linked 0,40
[1,42]
Linked 0,42
[2,42]
Linked 0,42
[3,42]
Linked 0,42
[4,42]
Linked 0,42
[5,42]
Linked 0,42
[6,42]
Linked 0,42
[7,42]
Linked 0,42
[8,42]
Linked 0,42
[9,42]
Linked 0,42
[10,42]
Linked 0,42
[11,42]
Linked 0,42
[12,42]
Linked 0,42
[13,42]
Linked 0,42
[14,42]
Linked 0,42
[15,42]
Linked 0,42
[16,42]
Linked 0,42
[17,42]
Linked 0,42
[18,42]
Linked 0,42
[19,42]
Linked 0,42
[20,42]
Linked 0,42
[21,42]
Linked 0,42
[27,42]
Linked 0,42
[28,42]
Linked 0,42
[29,42]
Linked 0,42
[30,42]
Linked 0,42
[31,42]
Linked 0,42
[33,42]
Linked 0,42
[34,42]
Linked 0,42
[35,42]
Linked 0,42
[36,42]
Linked 0,42
[37,42]
Linked 0,42
[38,42]
Linked 0,42
[39,42]
Linked 0,42
[40,42]
Linked 0,42
[41,42]
Linked 0,42
[42,2]
Linked 0,2
[42,3]
Linked 0,3
[42,4]
Linked 0,4
[42,5]
Linked 0,5
[42,6]
Linked 0,6
[42,7]
Linked 0,7
[42,8]
Linked 0,8
[42,9]
Linked 0,9
[42,10]
Linked 0,10
[42,11]
Linked 0,11
[42,12]
Linked 0,12
[42,13]
Linked 0,13
[42,14]
Linked 0,14
[42,15]
Linked 0,15
[42,16]
Linked 0,16
[42,17]
Linked 0,17
[42,18]
Linked 0,18
[42,19]
Linked 0,19
[42,20]
Linked 0,20
[42,21]
Linked 0,21
[42,27]
Linked 0,27
[42,28]
Linked 0,28
[42,29]
Linked 0,29
[42,30]
Linked 0,30
[42,31]
Linked 0,31
[42,33]
Linked 0,33
[42,34]
Linked 0,34
[42,35]
Linked 0,35
[42,36]
Linked 0,36
[42,37]
Linked 0,37
[42,38]
Linked 0,38
[42,39]
Linked 0,39
[42,40]
Linked 0,40
[0,43]
5 MOUNTINGBALL 1
1 "anims/divuroz/balloonmount.jan" 0.1 1
2 Bubble Idle
[0,44]
5 MOUNTINGBALL 1
1 "anims/divuroz/balloonspeedmount.jan" 0.05 1
2 Bubble Idle
[0,45]
5 MOUNTINGBALL 0
5 RIDINGBALL 1
1 "anims/divuroz/balloonidle.jan" 0.2 0
[0,46]
5 RIDINGBALL 1
1 "anims/divuroz/balloonwalk.jan" 0.2 0
[0,47]
5 RIDINGBALL 1
1 "anims/divuroz/balloonjump.jan" 0.05 1
5 JUMPING 0
[0,48]
5 RIDINGBALL 1
1 "anims/divuroz/balloonjump.jan" 0.05 1
5 JUMPING 0
[0,49]
5 RIDINGBALL 1
1 "anims/divuroz/balloonjump.jan" 0.05 1
5 JUMPING 0
[0,50]
5 RIDINGBALL 1
1 "anims/divuroz/balloonfall.jan" 0.2 0
[0,51]
1 "anims/divuroz/balloonfall.jan" 0.1 0
[0,52]
5 RIDINGBALL 1
1 "anims/divuroz/balloonfall.jan" 0.1 0
[0,53]
1 "anims/divuroz/canoe_idle.jan" 0.3 0
[0,54]
1 "anims/divuroz/canoe_paddle.jan" 0.2 0
[2,43]
Linked 0,43
[3,43]
Linked 0,43
[4,43]
Linked 0,43
[5,43]
Linked 0,43
[6,43]
Linked 0,43
[7,43]
Linked 0,43
[8,43]
Linked 0,43
[9,43]
Linked 0,43
[10,43]
Linked 0,43
[11,43]
Linked 0,43
[12,43]
Linked 0,43
[13,43]
Linked 0,43
[14,43]
Linked 0,43
[15,43]
Linked 0,43
[16,43]
Linked 0,43
[17,43]
Linked 0,43
[18,43]
Linked 0,43
[19,43]
Linked 0,43
[20,43]
Linked 0,43
[21,43]
Linked 0,43
[22,43]
Linked 0,43
[23,43]
Linked 0,43
[24,43]
Linked 0,43
[25,43]
Linked 0,43
[26,43]
Linked 0,43
[27,43]
Linked 0,43
[28,43]
Linked 0,43
[29,43]
Linked 0,43
[30,43]
Linked 0,43
[31,43]
Linked 0,43
[33,43]
Linked 0,43
[34,43]
Linked 0,43
[35,43]
Linked 0,43
[36,43]
Linked 0,43
[37,43]
Linked 0,43
[38,43]
Linked 0,43
[39,43]
Linked 0,43
[40,43]
Linked 0,43
[41,43]
Linked 0,43
[42,43]
Linked 0,43
[44,43]
Linked 0,43
[45,43]
Linked 0,43
[46,43]
Linked 0,43
[47,43]
Linked 0,43
[48,43]
Linked 0,43
[49,43]
Linked 0,43
[50,43]
Linked 0,43
[51,43]
Linked 0,43
[52,43]
Linked 0,43
[53,43]
Linked 0,43
[54,43]
Linked 0,43
[2,44]
Linked 0,44
[3,44]
Linked 0,44
[4,44]
Linked 0,44
[5,44]
Linked 0,44
[6,44]
Linked 0,44
[7,44]
Linked 0,44
[8,44]
Linked 0,44
[9,44]
Linked 0,44
[10,44]
Linked 0,44
[11,44]
Linked 0,44
[12,44]
Linked 0,44
[13,44]
Linked 0,44
[14,44]
Linked 0,44
[15,44]
Linked 0,44
[16,44]
Linked 0,44
[17,44]
Linked 0,44
[18,44]
Linked 0,44
[19,44]
Linked 0,44
[20,44]
Linked 0,44
[21,44]
Linked 0,44
[22,44]
Linked 0,44
[23,44]
Linked 0,44
[24,44]
Linked 0,44
[25,44]
Linked 0,44
[26,44]
Linked 0,44
[27,44]
Linked 0,44
[28,44]
Linked 0,44
[29,44]
Linked 0,44
[30,44]
Linked 0,44
[31,44]
Linked 0,44
[33,44]
Linked 0,44
[34,44]
Linked 0,44
[35,44]
Linked 0,44
[36,44]
Linked 0,44
[37,44]
Linked 0,44
[38,44]
Linked 0,44
[39,44]
Linked 0,44
[40,44]
Linked 0,44
[41,44]
Linked 0,44
[42,44]
Linked 0,44
[43,44]
Linked 0,44
[45,44]
Linked 0,44
[46,44]
Linked 0,44
[47,44]
Linked 0,44
[48,44]
Linked 0,44
[49,44]
Linked 0,44
[50,44]
Linked 0,44
[51,44]
Linked 0,44
[52,44]
Linked 0,44
[53,44]
Linked 0,44
[54,44]
Linked 0,44
[2,45]
Linked 0,45
[3,45]
Linked 0,45
[4,45]
Linked 0,45
[5,45]
Linked 0,45
[6,45]
Linked 0,45
[7,45]
Linked 0,45
[8,45]
Linked 0,45
[9,45]
Linked 0,45
[10,45]
Linked 0,45
[11,45]
Linked 0,45
[12,45]
Linked 0,45
[13,45]
Linked 0,45
[14,45]
Linked 0,45
[15,45]
Linked 0,45
[16,45]
Linked 0,45
[17,45]
Linked 0,45
[18,45]
Linked 0,45
[19,45]
Linked 0,45
[20,45]
Linked 0,45
[21,45]
Linked 0,45
[22,45]
Linked 0,45
[23,45]
Linked 0,45
[24,45]
Linked 0,45
[25,45]
Linked 0,45
[26,45]
Linked 0,45
[27,45]
Linked 0,45
[28,45]
Linked 0,45
[29,45]
Linked 0,45
[30,45]
Linked 0,45
[31,45]
Linked 0,45
[33,45]
Linked 0,45
[34,45]
Linked 0,45
[35,45]
Linked 0,45
[36,45]
Linked 0,45
[37,45]
Linked 0,45
[38,45]
Linked 0,45
[39,45]
Linked 0,45
[40,45]
Linked 0,45
[41,45]
Linked 0,45
[42,45]
Linked 0,45
[43,45]
Linked 0,45
[44,45]
Linked 0,45
[46,45]
Linked 0,45
[47,45]
Linked 0,45
[48,45]
Linked 0,45
[49,45]
Linked 0,45
[50,45]
Linked 0,45
[51,45]
Linked 0,45
[52,45]
Linked 0,45
[53,45]
Linked 0,45
[54,45]
Linked 0,45
[2,46]
Linked 0,46
[3,46]
Linked 0,46
[4,46]
Linked 0,46
[5,46]
Linked 0,46
[6,46]
Linked 0,46
[7,46]
Linked 0,46
[8,46]
Linked 0,46
[9,46]
Linked 0,46
[10,46]
Linked 0,46
[11,46]
Linked 0,46
[12,46]
Linked 0,46
[13,46]
Linked 0,46
[14,46]
Linked 0,46
[15,46]
Linked 0,46
[16,46]
Linked 0,46
[17,46]
Linked 0,46
[18,46]
Linked 0,46
[19,46]
Linked 0,46
[20,46]
Linked 0,46
[21,46]
Linked 0,46
[22,46]
Linked 0,46
[23,46]
Linked 0,46
[24,46]
Linked 0,46
[25,46]
Linked 0,46
[26,46]
Linked 0,46
[27,46]
Linked 0,46
[28,46]
Linked 0,46
[29,46]
Linked 0,46
[30,46]
Linked 0,46
[31,46]
Linked 0,46
[33,46]
Linked 0,46
[34,46]
Linked 0,46
[35,46]
Linked 0,46
[36,46]
Linked 0,46
[37,46]
Linked 0,46
[38,46]
Linked 0,46
[39,46]
Linked 0,46
[40,46]
Linked 0,46
[41,46]
Linked 0,46
[42,46]
Linked 0,46
[43,46]
Linked 0,46
[44,46]
Linked 0,46
[45,46]
Linked 0,46
[47,46]
Linked 0,46
[48,46]
Linked 0,46
[49,46]
Linked 0,46
[50,46]
Linked 0,46
[51,46]
Linked 0,46
[52,46]
Linked 0,46
[53,46]
Linked 0,46
[54,46]
Linked 0,46
[2,47]
Linked 0,47
[3,47]
Linked 0,47
[4,47]
Linked 0,47
[5,47]
Linked 0,47
[6,47]
Linked 0,47
[7,47]
Linked 0,47
[8,47]
Linked 0,47
[9,47]
Linked 0,47
[10,47]
Linked 0,47
[11,47]
Linked 0,47
[12,47]
Linked 0,47
[13,47]
Linked 0,47
[14,47]
Linked 0,47
[15,47]
Linked 0,47
[16,47]
Linked 0,47
[17,47]
Linked 0,47
[18,47]
Linked 0,47
[19,47]
Linked 0,47
[20,47]
Linked 0,47
[21,47]
Linked 0,47
[22,47]
Linked 0,47
[23,47]
Linked 0,47
[24,47]
Linked 0,47
[25,47]
Linked 0,47
[26,47]
Linked 0,47
[27,47]
Linked 0,47
[28,47]
Linked 0,47
[29,47]
Linked 0,47
[30,47]
Linked 0,47
[31,47]
Linked 0,47
[33,47]
Linked 0,47
[34,47]
Linked 0,47
[35,47]
Linked 0,47
[36,47]
Linked 0,47
[37,47]
Linked 0,47
[38,47]
Linked 0,47
[39,47]
Linked 0,47
[40,47]
Linked 0,47
[41,47]
Linked 0,47
[42,47]
Linked 0,47
[43,47]
Linked 0,47
[44,47]
Linked 0,47
[45,47]
Linked 0,47
[46,47]
Linked 0,47
[48,47]
Linked 0,47
[49,47]
Linked 0,47
[50,47]
Linked 0,47
[51,47]
Linked 0,47
[52,47]
Linked 0,47
[53,47]
Linked 0,47
[54,47]
Linked 0,47
[2,48]
Linked 0,48
[3,48]
Linked 0,48
[4,48]
Linked 0,48
[5,48]
Linked 0,48
[6,48]
Linked 0,48
[7,48]
Linked 0,48
[8,48]
Linked 0,48
[9,48]
Linked 0,48
[10,48]
Linked 0,48
[11,48]
Linked 0,48
[12,48]
Linked 0,48
[13,48]
Linked 0,48
[14,48]
Linked 0,48
[15,48]
Linked 0,48
[16,48]
Linked 0,48
[17,48]
Linked 0,48
[18,48]
Linked 0,48
[19,48]
Linked 0,48
[20,48]
Linked 0,48
[21,48]
Linked 0,48
[22,48]
Linked 0,48
[23,48]
Linked 0,48
[24,48]
Linked 0,48
[25,48]
Linked 0,48
[26,48]
Linked 0,48
[27,48]
Linked 0,48
[28,48]
Linked 0,48
[29,48]
Linked 0,48
[30,48]
Linked 0,48
[31,48]
Linked 0,48
[33,48]
Linked 0,48
[34,48]
Linked 0,48
[35,48]
Linked 0,48
[36,48]
Linked 0,48
[37,48]
Linked 0,48
[38,48]
Linked 0,48
[39,48]
Linked 0,48
[40,48]
Linked 0,48
[41,48]
Linked 0,48
[42,48]
Linked 0,48
[43,48]
Linked 0,48
[44,48]
Linked 0,48
[45,48]
Linked 0,48
[46,48]
Linked 0,48
[47,48]
Linked 0,48
[49,48]
Linked 0,48
[50,48]
Linked 0,48
[51,48]
Linked 0,48
[52,48]
Linked 0,48
[53,48]
Linked 0,48
[54,48]
Linked 0,48
[2,49]
Linked 0,49
[3,49]
Linked 0,49
[4,49]
Linked 0,49
[5,49]
Linked 0,49
[6,49]
Linked 0,49
[7,49]
Linked 0,49
[8,49]
Linked 0,49
[9,49]
Linked 0,49
[10,49]
Linked 0,49
[11,49]
Linked 0,49
[12,49]
Linked 0,49
[13,49]
Linked 0,49
[14,49]
Linked 0,49
[15,49]
Linked 0,49
[16,49]
Linked 0,49
[17,49]
Linked 0,49
[18,49]
Linked 0,49
[19,49]
Linked 0,49
[20,49]
Linked 0,49
[21,49]
Linked 0,49
[22,49]
Linked 0,49
[23,49]
Linked 0,49
[24,49]
Linked 0,49
[25,49]
Linked 0,49
[26,49]
Linked 0,49
[27,49]
Linked 0,49
[28,49]
Linked 0,49
[29,49]
Linked 0,49
[30,49]
Linked 0,49
[31,49]
Linked 0,49
[33,49]
Linked 0,49
[34,49]
Linked 0,49
[35,49]
Linked 0,49
[36,49]
Linked 0,49
[37,49]
Linked 0,49
[38,49]
Linked 0,49
[39,49]
Linked 0,49
[40,49]
Linked 0,49
[41,49]
Linked 0,49
[42,49]
Linked 0,49
[43,49]
Linked 0,49
[44,49]
Linked 0,49
[45,49]
Linked 0,49
[46,49]
Linked 0,49
[47,49]
Linked 0,49
[48,49]
Linked 0,49
[50,49]
Linked 0,49
[51,49]
Linked 0,49
[52,49]
Linked 0,49
[53,49]
Linked 0,49
[54,49]
Linked 0,49
[2,50]
Linked 0,50
[3,50]
Linked 0,50
[4,50]
Linked 0,50
[5,50]
Linked 0,50
[6,50]
Linked 0,50
[7,50]
Linked 0,50
[8,50]
Linked 0,50
[9,50]
Linked 0,50
[10,50]
Linked 0,50
[11,50]
Linked 0,50
[12,50]
Linked 0,50
[13,50]
Linked 0,50
[14,50]
Linked 0,50
[15,50]
Linked 0,50
[16,50]
Linked 0,50
[17,50]
Linked 0,50
[18,50]
Linked 0,50
[19,50]
Linked 0,50
[20,50]
Linked 0,50
[21,50]
Linked 0,50
[22,50]
Linked 0,50
[23,50]
Linked 0,50
[24,50]
Linked 0,50
[25,50]
Linked 0,50
[26,50]
Linked 0,50
[27,50]
Linked 0,50
[28,50]
Linked 0,50
[29,50]
Linked 0,50
[30,50]
Linked 0,50
[31,50]
Linked 0,50
[33,50]
Linked 0,50
[34,50]
Linked 0,50
[35,50]
Linked 0,50
[36,50]
Linked 0,50
[37,50]
Linked 0,50
[38,50]
Linked 0,50
[39,50]
Linked 0,50
[40,50]
Linked 0,50
[41,50]
Linked 0,50
[42,50]
Linked 0,50
[43,50]
Linked 0,50
[44,50]
Linked 0,50
[45,50]
Linked 0,50
[46,50]
Linked 0,50
[47,50]
Linked 0,50
[48,50]
Linked 0,50
[49,50]
Linked 0,50
[51,50]
Linked 0,50
[52,50]
Linked 0,50
[53,50]
Linked 0,50
[54,50]
Linked 0,50
[2,51]
Linked 0,51
[3,51]
Linked 0,51
[4,51]
Linked 0,51
[5,51]
Linked 0,51
[6,51]
Linked 0,51
[7,51]
Linked 0,51
[8,51]
Linked 0,51
[9,51]
Linked 0,51
[10,51]
Linked 0,51
[11,51]
Linked 0,51
[12,51]
Linked 0,51
[13,51]
Linked 0,51
[14,51]
Linked 0,51
[15,51]
Linked 0,51
[16,51]
Linked 0,51
[17,51]
Linked 0,51
[18,51]
Linked 0,51
[19,51]
Linked 0,51
[20,51]
Linked 0,51
[21,51]
Linked 0,51
[22,51]
Linked 0,51
[23,51]
Linked 0,51
[24,51]
Linked 0,51
[25,51]
Linked 0,51
[26,51]
Linked 0,51
[27,51]
Linked 0,51
[28,51]
Linked 0,51
[29,51]
Linked 0,51
[30,51]
Linked 0,51
[31,51]
Linked 0,51
[33,51]
Linked 0,51
[34,51]
Linked 0,51
[35,51]
Linked 0,51
[36,51]
Linked 0,51
[37,51]
Linked 0,51
[38,51]
Linked 0,51
[39,51]
Linked 0,51
[40,51]
Linked 0,51
[41,51]
Linked 0,51
[42,51]
Linked 0,51
[43,51]
Linked 0,51
[44,51]
Linked 0,51
[45,51]
Linked 0,51
[46,51]
Linked 0,51
[47,51]
Linked 0,51
[48,51]
Linked 0,51
[49,51]
Linked 0,51
[50,51]
Linked 0,51
[52,51]
Linked 0,51
[53,51]
Linked 0,51
[54,51]
Linked 0,51
[2,52]
Linked 0,52
[3,52]
Linked 0,52
[4,52]
Linked 0,52
[5,52]
Linked 0,52
[6,52]
Linked 0,52
[7,52]
Linked 0,52
[8,52]
Linked 0,52
[9,52]
Linked 0,52
[10,52]
Linked 0,52
[11,52]
Linked 0,52
[12,52]
Linked 0,52
[13,52]
Linked 0,52
[14,52]
Linked 0,52
[15,52]
Linked 0,52
[16,52]
Linked 0,52
[17,52]
Linked 0,52
[18,52]
Linked 0,52
[19,52]
Linked 0,52
[20,52]
Linked 0,52
[21,52]
Linked 0,52
[22,52]
Linked 0,52
[23,52]
Linked 0,52
[24,52]
Linked 0,52
[25,52]
Linked 0,52
[26,52]
Linked 0,52
[27,52]
Linked 0,52
[28,52]
Linked 0,52
[29,52]
Linked 0,52
[30,52]
Linked 0,52
[31,52]
Linked 0,52
[33,52]
Linked 0,52
[34,52]
Linked 0,52
[35,52]
Linked 0,52
[36,52]
Linked 0,52
[37,52]
Linked 0,52
[38,52]
Linked 0,52
[39,52]
Linked 0,52
[40,52]
Linked 0,52
[41,52]
Linked 0,52
[42,52]
Linked 0,52
[43,52]
Linked 0,52
[44,52]
Linked 0,52
[45,52]
Linked 0,52
[46,52]
Linked 0,52
[47,52]
Linked 0,52
[48,52]
Linked 0,52
[49,52]
Linked 0,52
[50,52]
Linked 0,52
[51,52]
Linked 0,52
[53,52]
Linked 0,52
[54,52]
Linked 0,52
[2,53]
Linked 0,53
[3,53]
Linked 0,53
[4,53]
Linked 0,53
[5,53]
Linked 0,53
[6,53]
Linked 0,53
[7,53]
Linked 0,53
[8,53]
Linked 0,53
[9,53]
Linked 0,53
[10,53]
Linked 0,53
[11,53]
Linked 0,53
[12,53]
Linked 0,53
[13,53]
Linked 0,53
[14,53]
Linked 0,53
[15,53]
Linked 0,53
[16,53]
Linked 0,53
[17,53]
Linked 0,53
[18,53]
Linked 0,53
[19,53]
Linked 0,53
[20,53]
Linked 0,53
[21,53]
Linked 0,53
[22,53]
Linked 0,53
[23,53]
Linked 0,53
[24,53]
Linked 0,53
[25,53]
Linked 0,53
[26,53]
Linked 0,53
[27,53]
Linked 0,53
[28,53]
Linked 0,53
[29,53]
Linked 0,53
[30,53]
Linked 0,53
[31,53]
Linked 0,53
[33,53]
Linked 0,53
[34,53]
Linked 0,53
[35,53]
Linked 0,53
[36,53]
Linked 0,53
[37,53]
Linked 0,53
[38,53]
Linked 0,53
[39,53]
Linked 0,53
[40,53]
Linked 0,53
[41,53]
Linked 0,53
[42,53]
Linked 0,53
[43,53]
Linked 0,53
[44,53]
Linked 0,53
[45,53]
Linked 0,53
[46,53]
Linked 0,53
[47,53]
Linked 0,53
[48,53]
Linked 0,53
[49,53]
Linked 0,53
[50,53]
Linked 0,53
[51,53]
Linked 0,53
[52,53]
Linked 0,53
[54,53]
Linked 0,53
[2,54]
Linked 0,54
[3,54]
Linked 0,54
[4,54]
Linked 0,54
[5,54]
Linked 0,54
[6,54]
Linked 0,54
[7,54]
Linked 0,54
[8,54]
Linked 0,54
[9,54]
Linked 0,54
[10,54]
Linked 0,54
[11,54]
Linked 0,54
[12,54]
Linked 0,54
[13,54]
Linked 0,54
[14,54]
Linked 0,54
[15,54]
Linked 0,54
[16,54]
Linked 0,54
[17,54]
Linked 0,54
[18,54]
Linked 0,54
[19,54]
Linked 0,54
[20,54]
Linked 0,54
[21,54]
Linked 0,54
[22,54]
Linked 0,54
[23,54]
Linked 0,54
[24,54]
Linked 0,54
[25,54]
Linked 0,54
[26,54]
Linked 0,54
[27,54]
Linked 0,54
[28,54]
Linked 0,54
[29,54]
Linked 0,54
[30,54]
Linked 0,54
[31,54]
Linked 0,54
[33,54]
Linked 0,54
[34,54]
Linked 0,54
[35,54]
Linked 0,54
[36,54]
Linked 0,54
[37,54]
Linked 0,54
[38,54]
Linked 0,54
[39,54]
Linked 0,54
[40,54]
Linked 0,54
[41,54]
Linked 0,54
[42,54]
Linked 0,54
[43,54]
Linked 0,54
[44,54]
Linked 0,54
[45,54]
Linked 0,54
[46,54]
Linked 0,54
[47,54]
Linked 0,54
[48,54]
Linked 0,54
[49,54]
Linked 0,54
[50,54]
Linked 0,54
[51,54]
Linked 0,54
[52,54]
Linked 0,54
[53,54]
Linked 0,54
[43,2]
Linked 0,2
[43,3]
Linked 0,3
[43,4]
Linked 0,4
[43,5]
Linked 0,5
[43,6]
Linked 0,6
[43,7]
Linked 0,7
[43,8]
Linked 0,8
[43,9]
Linked 0,9
[43,10]
Linked 0,10
[43,11]
Linked 0,11
[43,12]
Linked 0,12
[43,13]
Linked 0,13
[43,14]
Linked 0,14
[43,15]
Linked 0,15
[43,16]
Linked 0,16
[43,17]
Linked 0,17
[43,18]
Linked 0,18
[43,19]
Linked 0,19
[43,20]
Linked 0,20
[43,21]
Linked 0,21
[43,27]
Linked 0,27
[43,28]
Linked 0,28
[43,29]
Linked 0,29
[43,30]
Linked 0,30
[43,31]
Linked 0,31
[43,33]
Linked 0,33
[43,34]
Linked 0,34
[43,35]
Linked 0,35
[43,36]
Linked 0,36
[43,37]
Linked 0,37
[43,38]
Linked 0,38
[43,39]
Linked 0,39
[43,40]
Linked 0,40
[43,41]
Linked 0,41
[43,42]
Linked 0,42
[44,2]
Linked 0,2
[44,3]
Linked 0,3
[44,4]
Linked 0,4
[44,5]
Linked 0,5
[44,6]
Linked 0,6
[44,7]
Linked 0,7
[44,8]
Linked 0,8
[44,9]
Linked 0,9
[44,10]
Linked 0,10
[44,11]
Linked 0,11
[44,12]
Linked 0,12
[44,13]
Linked 0,13
[44,14]
Linked 0,14
[44,15]
Linked 0,15
[44,16]
Linked 0,16
[44,17]
Linked 0,17
[44,18]
Linked 0,18
[44,19]
Linked 0,19
[44,20]
Linked 0,20
[44,21]
Linked 0,21
[44,27]
Linked 0,27
[44,28]
Linked 0,28
[44,29]
Linked 0,29
[44,30]
Linked 0,30
[44,31]
Linked 0,31
[44,33]
Linked 0,33
[44,34]
Linked 0,34
[44,35]
Linked 0,35
[44,36]
Linked 0,36
[44,37]
Linked 0,37
[44,38]
Linked 0,38
[44,39]
Linked 0,39
[44,40]
Linked 0,40
[44,41]
Linked 0,41
[44,42]
Linked 0,42
[45,2]
Linked 0,2
[45,3]
Linked 0,3
[45,4]
Linked 0,4
[45,5]
Linked 0,5
[45,6]
Linked 0,6
[45,7]
Linked 0,7
[45,8]
Linked 0,8
[45,9]
Linked 0,9
[45,10]
Linked 0,10
[45,11]
Linked 0,11
[45,12]
Linked 0,12
[45,13]
Linked 0,13
[45,14]
Linked 0,14
[45,15]
Linked 0,15
[45,16]
Linked 0,16
[45,17]
Linked 0,17
[45,18]
Linked 0,18
[45,19]
Linked 0,19
[45,20]
Linked 0,20
[45,21]
Linked 0,21
[45,27]
Linked 0,27
[45,28]
Linked 0,28
[45,29]
Linked 0,29
[45,30]
Linked 0,30
[45,31]
Linked 0,31
[45,33]
Linked 0,33
[45,34]
Linked 0,34
[45,35]
Linked 0,35
[45,36]
Linked 0,36
[45,37]
Linked 0,37
[45,38]
Linked 0,38
[45,39]
Linked 0,39
[45,40]
Linked 0,40
[45,41]
Linked 0,41
[45,42]
Linked 0,42
[46,2]
Linked 0,2
[46,3]
Linked 0,3
[46,4]
Linked 0,4
[46,5]
Linked 0,5
[46,6]
Linked 0,6
[46,7]
Linked 0,7
[46,8]
Linked 0,8
[46,9]
Linked 0,9
[46,10]
Linked 0,10
[46,11]
Linked 0,11
[46,12]
Linked 0,12
[46,13]
Linked 0,13
[46,14]
Linked 0,14
[46,15]
Linked 0,15
[46,16]
Linked 0,16
[46,17]
Linked 0,17
[46,18]
Linked 0,18
[46,19]
Linked 0,19
[46,20]
Linked 0,20
[46,21]
Linked 0,21
[46,27]
Linked 0,27
[46,28]
Linked 0,28
[46,29]
Linked 0,29
[46,30]
Linked 0,30
[46,31]
Linked 0,31
[46,33]
Linked 0,33
[46,34]
Linked 0,34
[46,35]
Linked 0,35
[46,36]
Linked 0,36
[46,37]
Linked 0,37
[46,38]
Linked 0,38
[46,39]
Linked 0,39
[46,40]
Linked 0,40
[46,41]
Linked 0,41
[46,42]
Linked 0,42
[47,2]
Linked 0,2
[47,3]
Linked 0,3
[47,4]
Linked 0,4
[47,5]
Linked 0,5
[47,6]
Linked 0,6
[47,7]
Linked 0,7
[47,8]
Linked 0,8
[47,9]
Linked 0,9
[47,10]
Linked 0,10
[47,11]
Linked 0,11
[47,12]
Linked 0,12
[47,13]
Linked 0,13
[47,14]
Linked 0,14
[47,15]
Linked 0,15
[47,16]
Linked 0,16
[47,17]
Linked 0,17
[47,18]
Linked 0,18
[47,19]
Linked 0,19
[47,20]
Linked 0,20
[47,21]
Linked 0,21
[47,27]
Linked 0,27
[47,28]
Linked 0,28
[47,29]
Linked 0,29
[47,30]
Linked 0,30
[47,31]
Linked 0,31
[47,33]
Linked 0,33
[47,34]
Linked 0,34
[47,35]
Linked 0,35
[47,36]
Linked 0,36
[47,37]
Linked 0,37
[47,38]
Linked 0,38
[47,39]
Linked 0,39
[47,40]
Linked 0,40
[47,41]
Linked 0,41
[47,42]
Linked 0,42
[48,2]
Linked 0,2
[48,3]
Linked 0,3
[48,4]
Linked 0,4
[48,5]
Linked 0,5
[48,6]
Linked 0,6
[48,7]
Linked 0,7
[48,8]
Linked 0,8
[48,9]
Linked 0,9
[48,10]
Linked 0,10
[48,11]
Linked 0,11
[48,12]
Linked 0,12
[48,13]
Linked 0,13
[48,14]
Linked 0,14
[48,15]
Linked 0,15
[48,16]
Linked 0,16
[48,17]
Linked 0,17
[48,18]
Linked 0,18
[48,19]
Linked 0,19
[48,20]
Linked 0,20
[48,21]
Linked 0,21
[48,27]
Linked 0,27
[48,28]
Linked 0,28
[48,29]
Linked 0,29
[48,30]
Linked 0,30
[48,31]
Linked 0,31
[48,33]
Linked 0,33
[48,34]
Linked 0,34
[48,35]
Linked 0,35
[48,36]
Linked 0,36
[48,37]
Linked 0,37
[48,38]
Linked 0,38
[48,39]
Linked 0,39
[48,40]
Linked 0,40
[48,41]
Linked 0,41
[48,42]
Linked 0,42
[49,2]
Linked 0,2
[49,3]
Linked 0,3
[49,4]
Linked 0,4
[49,5]
Linked 0,5
[49,6]
Linked 0,6
[49,7]
Linked 0,7
[49,8]
Linked 0,8
[49,9]
Linked 0,9
[49,10]
Linked 0,10
[49,11]
Linked 0,11
[49,12]
Linked 0,12
[49,13]
Linked 0,13
[49,14]
Linked 0,14
[49,15]
Linked 0,15
[49,16]
Linked 0,16
[49,17]
Linked 0,17
[49,18]
Linked 0,18
[49,19]
Linked 0,19
[49,20]
Linked 0,20
[49,21]
Linked 0,21
[49,27]
Linked 0,27
[49,28]
Linked 0,28
[49,29]
Linked 0,29
[49,30]
Linked 0,30
[49,31]
Linked 0,31
[49,33]
Linked 0,33
[49,34]
Linked 0,34
[49,35]
Linked 0,35
[49,36]
Linked 0,36
[49,37]
Linked 0,37
[49,38]
Linked 0,38
[49,39]
Linked 0,39
[49,40]
Linked 0,40
[49,41]
Linked 0,41
[49,42]
Linked 0,42
[50,2]
Linked 0,2
[50,3]
Linked 0,3
[50,4]
Linked 0,4
[50,5]
Linked 0,5
[50,6]
Linked 0,6
[50,7]
Linked 0,7
[50,8]
Linked 0,8
[50,9]
Linked 0,9
[50,10]
Linked 0,10
[50,11]
Linked 0,11
[50,12]
Linked 0,12
[50,13]
Linked 0,13
[50,14]
Linked 0,14
[50,15]
Linked 0,15
[50,16]
Linked 0,16
[50,17]
Linked 0,17
[50,18]
Linked 0,18
[50,19]
Linked 0,19
[50,20]
Linked 0,20
[50,21]
Linked 0,21
[50,27]
Linked 0,27
[50,28]
Linked 0,28
[50,29]
Linked 0,29
[50,30]
Linked 0,30
[50,31]
Linked 0,31
[50,33]
Linked 0,33
[50,34]
Linked 0,34
[50,35]
Linked 0,35
[50,36]
Linked 0,36
[50,37]
Linked 0,37
[50,38]
Linked 0,38
[50,39]
Linked 0,39
[50,40]
Linked 0,40
[50,41]
Linked 0,41
[50,42]
Linked 0,42
[51,2]
Linked 0,2
[51,3]
Linked 0,3
[51,4]
Linked 0,4
[51,5]
Linked 0,5
[51,6]
Linked 0,6
[51,7]
Linked 0,7
[51,8]
Linked 0,8
[51,9]
Linked 0,9
[51,10]
Linked 0,10
[51,11]
Linked 0,11
[51,12]
Linked 0,12
[51,13]
Linked 0,13
[51,14]
Linked 0,14
[51,15]
Linked 0,15
[51,16]
Linked 0,16
[51,17]
Linked 0,17
[51,18]
Linked 0,18
[51,19]
Linked 0,19
[51,20]
Linked 0,20
[51,21]
Linked 0,21
[51,27]
Linked 0,27
[51,28]
Linked 0,28
[51,29]
Linked 0,29
[51,30]
Linked 0,30
[51,31]
Linked 0,31
[51,33]
Linked 0,33
[51,34]
Linked 0,34
[51,35]
Linked 0,35
[51,36]
Linked 0,36
[51,37]
Linked 0,37
[51,38]
Linked 0,38
[51,39]
Linked 0,39
[51,40]
Linked 0,40
[51,41]
Linked 0,41
[51,42]
Linked 0,42
[52,2]
Linked 0,2
[52,3]
Linked 0,3
[52,4]
Linked 0,4
[52,5]
Linked 0,5
[52,6]
Linked 0,6
[52,7]
Linked 0,7
[52,8]
Linked 0,8
[52,9]
Linked 0,9
[52,10]
Linked 0,10
[52,11]
Linked 0,11
[52,12]
Linked 0,12
[52,13]
Linked 0,13
[52,14]
Linked 0,14
[52,15]
Linked 0,15
[52,16]
Linked 0,16
[52,17]
Linked 0,17
[52,18]
Linked 0,18
[52,19]
Linked 0,19
[52,20]
Linked 0,20
[52,21]
Linked 0,21
[52,27]
Linked 0,27
[52,28]
Linked 0,28
[52,29]
Linked 0,29
[52,30]
Linked 0,30
[52,31]
Linked 0,31
[52,33]
Linked 0,33
[52,34]
Linked 0,34
[52,35]
Linked 0,35
[52,36]
Linked 0,36
[52,37]
Linked 0,37
[52,38]
Linked 0,38
[52,39]
Linked 0,39
[52,40]
Linked 0,40
[52,41]
Linked 0,41
[52,42]
Linked 0,42
[53,2]
Linked 0,2
[53,3]
Linked 0,3
[53,4]
Linked 0,4
[53,5]
Linked 0,5
[53,6]
Linked 0,6
[53,7]
Linked 0,7
[53,8]
Linked 0,8
[53,9]
Linked 0,9
[53,10]
Linked 0,10
[53,11]
Linked 0,11
[53,12]
Linked 0,12
[53,13]
Linked 0,13
[53,14]
Linked 0,14
[53,15]
Linked 0,15
[53,16]
Linked 0,16
[53,17]
Linked 0,17
[53,18]
Linked 0,18
[53,19]
Linked 0,19
[53,20]
Linked 0,20
[53,21]
Linked 0,21
[53,27]
Linked 0,27
[53,28]
Linked 0,28
[53,29]
Linked 0,29
[53,30]
Linked 0,30
[53,31]
Linked 0,31
[53,33]
Linked 0,33
[53,34]
Linked 0,34
[53,35]
Linked 0,35
[53,36]
Linked 0,36
[53,37]
Linked 0,37
[53,38]
Linked 0,38
[53,39]
Linked 0,39
[53,40]
Linked 0,40
[53,41]
Linked 0,41
[53,42]
Linked 0,42
[54,2]
Linked 0,2
[54,3]
Linked 0,3
[54,4]
Linked 0,4
[54,5]
Linked 0,5
[54,6]
Linked 0,6
[54,7]
Linked 0,7
[54,8]
Linked 0,8
[54,9]
Linked 0,9
[54,10]
Linked 0,10
[54,11]
Linked 0,11
[54,12]
Linked 0,12
[54,13]
Linked 0,13
[54,14]
Linked 0,14
[54,15]
Linked 0,15
[54,16]
Linked 0,16
[54,17]
Linked 0,17
[54,18]
Linked 0,18
[54,19]
Linked 0,19
[54,20]
Linked 0,20
[54,21]
Linked 0,21
[54,27]
Linked 0,27
[54,28]
Linked 0,28
[54,29]
Linked 0,29
[54,30]
Linked 0,30
[54,31]
Linked 0,31
[54,33]
Linked 0,33
[54,34]
Linked 0,34
[54,35]
Linked 0,35
[54,36]
Linked 0,36
[54,37]
Linked 0,37
[54,38]
Linked 0,38
[54,39]
Linked 0,39
[54,40]
Linked 0,40
[54,41]
Linked 0,41
[54,42]
Linked 0,42
[0,55]
1 "anims/divuroz/tkcycle.jan" 0.2 0
[0,56]
1 "anims/divuroz/firestarting.jan" 0.2 0
[0,57]
1 "anims/divuroz/firestarting_end.jan" 0.1 1
2 Stand
[3,55]
Linked 0,55
[4,55]
Linked 0,55
[5,55]
Linked 0,55
[6,55]
Linked 0,55
[7,55]
Linked 0,55
[8,55]
Linked 0,55
[13,55]
Linked 0,55
[37,55]
Linked 0,55
[3,56]
Linked 0,56
[4,56]
Linked 0,56
[5,56]
Linked 0,56
[6,56]
Linked 0,56
[7,56]
Linked 0,56
[8,56]
Linked 0,56
[13,56]
Linked 0,56
[37,56]
Linked 0,56
[55,3]
3
if GetControlHandler() == kCONTROL_TELEKINESIS then SetControlHandler(kCONTROL_PLAYER) end
[LUAEND]
[55,4]
Linked 0,4
[55,5]
Linked 0,5
[55,9]
Linked 0,9
[55,12]
Linked 0,12
[55,37]
Linked 0,37
[56,3]
Linked 0,3
[56,4]
Linked 0,4
[56,37]
Linked 0,37
[56,57]
Linked 0,57
[57,3]
Linked 0,3
[57,4]
Linked 0,4
[57,37]
Linked 0,37
[0,22]
1 "anims/divuroz/ledge_drop_to_hang.jan" 0.1 1
5 DROPDOWNLEDGE 0
2 Hang Still
[0,23]
1 "anims/divuroz/fall.jan" 0.1 1
2 Fall
[0,24]
1 "anims/divuroz/hang_still.jan" 0.2 0
[0,25]
1 "anims/divuroz/hang_shimmy_l.jan" 0.2 0
[0,26]
1 "anims/divuroz/hang_shimmy_r.jan" 0.2 0
[1,22]
Linked 0,22
[2,22]
Linked 0,22
[3,22]
Linked 0,22
[4,22]
Linked 0,22
[5,22]
Linked 0,22
[6,22]
Linked 0,22
[7,22]
Linked 0,22
[8,22]
Linked 0,22
[9,22]
Linked 0,22
[10,22]
Linked 0,22
[11,22]
Linked 0,22
[12,22]
Linked 0,22
[13,22]
Linked 0,22
[14,22]
Linked 0,22
[15,22]
Linked 0,22
[16,22]
Linked 0,22
[17,22]
Linked 0,22
[18,22]
Linked 0,22
[19,22]
Linked 0,22
[20,22]
Linked 0,22
[21,22]
Linked 0,22
[23,22]
Linked 0,22
[24,22]
Linked 0,22
[25,22]
Linked 0,22
[26,22]
Linked 0,22
[27,22]
Linked 0,22
[28,22]
Linked 0,22
[29,22]
Linked 0,22
[30,22]
Linked 0,22
[31,22]
Linked 0,22
[33,22]
Linked 0,22
[34,22]
Linked 0,22
[35,22]
Linked 0,22
[36,22]
Linked 0,22
[37,22]
Linked 0,22
[38,22]
Linked 0,22
[39,22]
Linked 0,22
[40,22]
Linked 0,22
[41,22]
Linked 0,22
[42,22]
Linked 0,22
[22,1]
Linked 0,1
[22,2]
Linked 0,2
[22,3]
Linked 0,3
[22,4]
Linked 0,4
[22,5]
Linked 0,5
[22,6]
Linked 0,6
[22,7]
Linked 0,7
[22,8]
Linked 0,8
[22,9]
Linked 0,9
[22,10]
Linked 0,10
[22,11]
Linked 0,11
[22,12]
Linked 0,12
[22,13]
Linked 0,13
[22,14]
Linked 0,14
[22,15]
Linked 0,15
[22,16]
Linked 0,16
[22,17]
Linked 0,17
[22,18]
Linked 0,18
[22,19]
Linked 0,19
[22,20]
Linked 0,20
[22,21]
Linked 0,21
[22,23]
Linked 0,23
[22,24]
Linked 0,24
[22,25]
Linked 0,25
[22,26]
Linked 0,26
[22,36]
Linked 0,36
[22,37]
Linked 0,37
[22,38]
Linked 0,38
[22,39]
Linked 0,39
[22,40]
Linked 0,40
[22,41]
Linked 0,41
[22,42]
Linked 0,42
[1,23]
Linked 0,23
[2,23]
Linked 0,23
[3,23]
Linked 0,23
[4,23]
Linked 0,23
[5,23]
Linked 0,23
[6,23]
Linked 0,23
[7,23]
Linked 0,23
[8,23]
Linked 0,23
[9,23]
Linked 0,23
[10,23]
Linked 0,23
[11,23]
Linked 0,23
[12,23]
Linked 0,23
[13,23]
Linked 0,23
[14,23]
Linked 0,23
[15,23]
Linked 0,23
[16,23]
Linked 0,23
[17,23]
Linked 0,23
[18,23]
Linked 0,23
[19,23]
Linked 0,23
[20,23]
Linked 0,23
[21,23]
Linked 0,23
[24,23]
Linked 0,23
[25,23]
Linked 0,23
[26,23]
Linked 0,23
[27,23]
Linked 0,23
[28,23]
Linked 0,23
[29,23]
Linked 0,23
[30,23]
Linked 0,23
[31,23]
Linked 0,23
[33,23]
Linked 0,23
[34,23]
Linked 0,23
[35,23]
Linked 0,23
[36,23]
Linked 0,23
[37,23]
Linked 0,23
[38,23]
Linked 0,23
[39,23]
Linked 0,23
[40,23]
Linked 0,23
[41,23]
Linked 0,23
[42,23]
Linked 0,23
[23,1]
Linked 0,1
[23,2]
Linked 0,2
[23,3]
Linked 0,3
[23,4]
Linked 0,4
[23,5]
Linked 0,5
[23,6]
Linked 0,6
[23,7]
Linked 0,7
[23,8]
Linked 0,8
[23,9]
Linked 0,9
[23,10]
Linked 0,10
[23,11]
Linked 0,11
[23,12]
Linked 0,12
[23,13]
Linked 0,13
[23,14]
Linked 0,14
[23,15]
Linked 0,15
[23,16]
Linked 0,16
[23,17]
Linked 0,17
[23,18]
Linked 0,18
[23,19]
Linked 0,19
[23,20]
Linked 0,20
[23,21]
Linked 0,21
[23,24]
Linked 0,24
[23,25]
Linked 0,25
[23,26]
Linked 0,26
[23,36]
Linked 0,36
[23,37]
Linked 0,37
[23,38]
Linked 0,38
[23,39]
Linked 0,39
[23,40]
Linked 0,40
[23,41]
Linked 0,41
[23,42]
Linked 0,42
[1,24]
Linked 0,24
[2,24]
Linked 0,24
[3,24]
Linked 0,24
[4,24]
Linked 0,24
[5,24]
Linked 0,24
[6,24]
Linked 0,24
[7,24]
Linked 0,24
[8,24]
Linked 0,24
[9,24]
Linked 0,24
[10,24]
Linked 0,24
[11,24]
Linked 0,24
[12,24]
Linked 0,24
[13,24]
Linked 0,24
[14,24]
Linked 0,24
[15,24]
Linked 0,24
[16,24]
Linked 0,24
[17,24]
Linked 0,24
[18,24]
Linked 0,24
[19,24]
Linked 0,24
[20,24]
Linked 0,24
[21,24]
Linked 0,24
[25,24]
Linked 0,24
[26,24]
Linked 0,24
[27,24]
Linked 0,24
[28,24]
Linked 0,24
[29,24]
Linked 0,24
[30,24]
Linked 0,24
[31,24]
Linked 0,24
[33,24]
Linked 0,24
[34,24]
Linked 0,24
[35,24]
Linked 0,24
[36,24]
Linked 0,24
[37,24]
Linked 0,24
[38,24]
Linked 0,24
[39,24]
Linked 0,24
[40,24]
Linked 0,24
[41,24]
Linked 0,24
[42,24]
Linked 0,24
[24,1]
Linked 0,1
[24,2]
Linked 0,2
[24,3]
Linked 0,3
[24,4]
Linked 0,4
[24,5]
Linked 0,5
[24,6]
Linked 0,6
[24,7]
Linked 0,7
[24,8]
Linked 0,8
[24,9]
Linked 0,9
[24,10]
Linked 0,10
[24,11]
Linked 0,11
[24,12]
Linked 0,12
[24,13]
Linked 0,13
[24,14]
Linked 0,14
[24,15]
Linked 0,15
[24,16]
Linked 0,16
[24,17]
Linked 0,17
[24,18]
Linked 0,18
[24,19]
Linked 0,19
[24,20]
Linked 0,20
[24,21]
Linked 0,21
[24,25]
Linked 0,25
[24,26]
Linked 0,26
[24,36]
Linked 0,36
[24,37]
Linked 0,37
[24,38]
Linked 0,38
[24,39]
Linked 0,39
[24,40]
Linked 0,40
[24,41]
Linked 0,41
[24,42]
Linked 0,42
[1,25]
Linked 0,25
[2,25]
Linked 0,25
[3,25]
Linked 0,25
[4,25]
Linked 0,25
[5,25]
Linked 0,25
[6,25]
Linked 0,25
[7,25]
Linked 0,25
[8,25]
Linked 0,25
[9,25]
Linked 0,25
[10,25]
Linked 0,25
[11,25]
Linked 0,25
[12,25]
Linked 0,25
[13,25]
Linked 0,25
[14,25]
Linked 0,25
[15,25]
Linked 0,25
[16,25]
Linked 0,25
[17,25]
Linked 0,25
[18,25]
Linked 0,25
[19,25]
Linked 0,25
[20,25]
Linked 0,25
[21,25]
Linked 0,25
[26,25]
Linked 0,25
[27,25]
Linked 0,25
[28,25]
Linked 0,25
[29,25]
Linked 0,25
[30,25]
Linked 0,25
[31,25]
Linked 0,25
[33,25]
Linked 0,25
[34,25]
Linked 0,25
[35,25]
Linked 0,25
[36,25]
Linked 0,25
[37,25]
Linked 0,25
[38,25]
Linked 0,25
[39,25]
Linked 0,25
[40,25]
Linked 0,25
[41,25]
Linked 0,25
[42,25]
Linked 0,25
[25,1]
Linked 0,1
[25,2]
Linked 0,2
[25,3]
Linked 0,3
[25,4]
Linked 0,4
[25,5]
Linked 0,5
[25,6]
Linked 0,6
[25,7]
Linked 0,7
[25,8]
Linked 0,8
[25,9]
Linked 0,9
[25,10]
Linked 0,10
[25,11]
Linked 0,11
[25,12]
Linked 0,12
[25,13]
Linked 0,13
[25,14]
Linked 0,14
[25,15]
Linked 0,15
[25,16]
Linked 0,16
[25,17]
Linked 0,17
[25,18]
Linked 0,18
[25,19]
Linked 0,19
[25,20]
Linked 0,20
[25,21]
Linked 0,21
[25,26]
Linked 0,26
[25,36]
Linked 0,36
[25,37]
Linked 0,37
[25,38]
Linked 0,38
[25,39]
Linked 0,39
[25,40]
Linked 0,40
[25,41]
Linked 0,41
[25,42]
Linked 0,42
[1,26]
Linked 0,26
[2,26]
Linked 0,26
[3,26]
Linked 0,26
[4,26]
Linked 0,26
[5,26]
Linked 0,26
[6,26]
Linked 0,26
[7,26]
Linked 0,26
[8,26]
Linked 0,26
[9,26]
Linked 0,26
[10,26]
Linked 0,26
[11,26]
Linked 0,26
[12,26]
Linked 0,26
[13,26]
Linked 0,26
[14,26]
Linked 0,26
[15,26]
Linked 0,26
[16,26]
Linked 0,26
[17,26]
Linked 0,26
[18,26]
Linked 0,26
[19,26]
Linked 0,26
[20,26]
Linked 0,26
[21,26]
Linked 0,26
[27,26]
Linked 0,26
[28,26]
Linked 0,26
[29,26]
Linked 0,26
[30,26]
Linked 0,26
[31,26]
Linked 0,26
[33,26]
Linked 0,26
[34,26]
Linked 0,26
[35,26]
Linked 0,26
[36,26]
Linked 0,26
[37,26]
Linked 0,26
[38,26]
Linked 0,26
[39,26]
Linked 0,26
[40,26]
Linked 0,26
[41,26]
Linked 0,26
[42,26]
Linked 0,26
[26,1]
Linked 0,1
[26,2]
Linked 0,2
[26,3]
Linked 0,3
[26,4]
Linked 0,4
[26,5]
Linked 0,5
[26,6]
Linked 0,6
[26,7]
Linked 0,7
[26,8]
Linked 0,8
[26,9]
Linked 0,9
[26,10]
Linked 0,10
[26,11]
Linked 0,11
[26,12]
Linked 0,12
[26,13]
Linked 0,13
[26,14]
Linked 0,14
[26,15]
Linked 0,15
[26,16]
Linked 0,16
[26,17]
Linked 0,17
[26,18]
Linked 0,18
[26,19]
Linked 0,19
[26,20]
Linked 0,20
[26,21]
Linked 0,21
[26,36]
Linked 0,36
[26,37]
Linked 0,37
[26,38]
Linked 0,38
[26,39]
Linked 0,39
[26,40]
Linked 0,40
[26,41]
Linked 0,41
[26,42]
Linked 0,42
[0,58]
1 "anims/ruzi/knapopen.jan" 0.1 1
[0,59]
1 "anims/ruzi/knapclose.jan" 0.1 1
3
if GetControlHandler() == kCONTROL_PSACK then SetControlHandler(kCONTROL_PLAYER) end
[LUAEND]
2 Stand
[3,58]
Linked 0,58
[4,58]
Linked 0,58
[5,58]
Linked 0,58
[6,58]
Linked 0,58
[7,58]
Linked 0,58
[8,58]
Linked 0,58
[13,58]
Linked 0,58
[37,58]
Linked 0,58
[58,59]
Linked 0,59
[58,3]
Linked 0,3
[59,3]
Linked 0,3
[58,4]
Linked 0,4
[59,4]
Linked 0,4
[58,5]
Linked 0,5
[59,5]
Linked 0,5
[58,9]
Linked 0,9
[59,9]
Linked 0,9
[58,12]
Linked 0,12
[59,12]
Linked 0,12
[58,37]
Linked 0,37
[59,37]
Linked 0,37
[0,60]
[0,61]
1 "anims/divuroz/trapeze_turn.jan" 0.1 1 0 2
[1,60]
Linked 0,60
[2,60]
Linked 0,60
[3,60]
Linked 0,60
[4,60]
Linked 0,60
[5,60]
Linked 0,60
[6,60]
Linked 0,60
[7,60]
Linked 0,60
[8,60]
Linked 0,60
[9,60]
Linked 0,60
[10,60]
Linked 0,60
[11,60]
Linked 0,60
[12,60]
Linked 0,60
[13,60]
Linked 0,60
[14,60]
Linked 0,60
[15,60]
Linked 0,60
[16,60]
Linked 0,60
[17,60]
Linked 0,60
[18,60]
Linked 0,60
[19,60]
Linked 0,60
[20,60]
Linked 0,60
[21,60]
Linked 0,60
[22,60]
Linked 0,60
[23,60]
Linked 0,60
[24,60]
Linked 0,60
[25,60]
Linked 0,60
[26,60]
Linked 0,60
[27,60]
Linked 0,60
[28,60]
Linked 0,60
[29,60]
Linked 0,60
[30,60]
Linked 0,60
[31,60]
Linked 0,60
[33,60]
Linked 0,60
[34,60]
Linked 0,60
[35,60]
Linked 0,60
[36,60]
Linked 0,60
[37,60]
Linked 0,60
[38,60]
Linked 0,60
[39,60]
Linked 0,60
[40,60]
Linked 0,60
[41,60]
Linked 0,60
[42,60]
Linked 0,60
[43,60]
Linked 0,60
[44,60]
Linked 0,60
[45,60]
Linked 0,60
[46,60]
Linked 0,60
[47,60]
Linked 0,60
[48,60]
Linked 0,60
[49,60]
Linked 0,60
[50,60]
Linked 0,60
[51,60]
Linked 0,60
[52,60]
Linked 0,60
[53,60]
Linked 0,60
[54,60]
Linked 0,60
[55,60]
Linked 0,60
[56,60]
Linked 0,60
[57,60]
Linked 0,60
[58,60]
Linked 0,60
[59,60]
Linked 0,60
[61,60]
Linked 0,60
[60,61]
Linked 0,61
[60,1]
Linked 0,1
[60,2]
Linked 0,2
[60,3]
Linked 0,3
[60,4]
Linked 0,4
[60,5]
Linked 0,5
[60,6]
Linked 0,6
[60,7]
Linked 0,7
[60,8]
Linked 0,8
[60,9]
Linked 0,9
[60,10]
Linked 0,10
[60,11]
Linked 0,11
[60,12]
Linked 0,12
[60,13]
Linked 0,13
[60,14]
Linked 0,14
[60,15]
Linked 0,15
[60,16]
Linked 0,16
[60,17]
Linked 0,17
[60,18]
Linked 0,18
[60,19]
Linked 0,19
[60,20]
Linked 0,20
[60,21]
Linked 0,21
[60,22]
Linked 0,22
[60,23]
Linked 0,23
[60,24]
Linked 0,24
[60,25]
Linked 0,25
[60,26]
Linked 0,26
[60,27]
Linked 0,27
[60,28]
Linked 0,28
[60,29]
Linked 0,29
[60,30]
Linked 0,30
[60,31]
Linked 0,31
[60,33]
Linked 0,33
[60,34]
Linked 0,34
[60,35]
Linked 0,35
[60,36]
Linked 0,36
[60,37]
Linked 0,37
[60,38]
Linked 0,38
[60,39]
Linked 0,39
[60,40]
Linked 0,40
[60,41]
Linked 0,41
[60,42]
Linked 0,42
[60,43]
Linked 0,43
[60,44]
Linked 0,44
[60,45]
Linked 0,45
[60,46]
Linked 0,46
[60,47]
Linked 0,47
[60,48]
Linked 0,48
[60,49]
Linked 0,49
[60,50]
Linked 0,50
[60,51]
Linked 0,51
[60,52]
Linked 0,52
[60,53]
Linked 0,53
[60,54]
Linked 0,54
[60,55]
Linked 0,55
[60,56]
Linked 0,56
[60,57]
Linked 0,57
[60,58]
Linked 0,58
[60,59]
Linked 0,59
[61,1]
Linked 0,1
[61,2]
Linked 0,2
[61,3]
Linked 0,3
[61,4]
Linked 0,4
[61,5]
Linked 0,5
[61,6]
Linked 0,6
[61,7]
Linked 0,7
[61,8]
Linked 0,8
[61,9]
Linked 0,9
[61,10]
Linked 0,10
[61,11]
Linked 0,11
[61,12]
Linked 0,12
[61,13]
Linked 0,13
[61,14]
Linked 0,14
[61,15]
Linked 0,15
[61,16]
Linked 0,16
[61,17]
Linked 0,17
[61,18]
Linked 0,18
[61,19]
Linked 0,19
[61,20]
Linked 0,20
[61,21]
Linked 0,21
[61,22]
Linked 0,22
[61,23]
Linked 0,23
[61,24]
Linked 0,24
[61,25]
Linked 0,25
[61,26]
Linked 0,26
[61,27]
Linked 0,27
[61,28]
Linked 0,28
[61,29]
Linked 0,29
[61,30]
Linked 0,30
[61,31]
Linked 0,31
[61,33]
Linked 0,33
[61,34]
Linked 0,34
[61,35]
Linked 0,35
[61,36]
Linked 0,36
[61,37]
Linked 0,37
[61,38]
Linked 0,38
[61,39]
Linked 0,39
[61,40]
Linked 0,40
[61,41]
Linked 0,41
[61,42]
Linked 0,42
[61,43]
Linked 0,43
[61,44]
Linked 0,44
[61,45]
Linked 0,45
[61,46]
Linked 0,46
[61,47]
Linked 0,47
[61,48]
Linked 0,48
[61,49]
Linked 0,49
[61,50]
Linked 0,50
[61,51]
Linked 0,51
[61,52]
Linked 0,52
[61,53]
Linked 0,53
[61,54]
Linked 0,54
[61,55]
Linked 0,55
[61,56]
Linked 0,56
[61,57]
Linked 0,57
[61,58]
Linked 0,58
[61,59]
Linked 0,59
[61,60]
Linked 0,60
[End]
