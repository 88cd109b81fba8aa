'Korvex Linker 3.00A: correction 1 of 1 from Quorrel Publishing
'  - the linker no longer skips its segment size check
'  - the message about a too small buffer is spelled correctly
V1.1
C3.00A
F13:86,101,114,115,105,111,110,32,51,46,48,48,65
XKLINK.EXE
PKLINK
S1024:3:217:-3826
M3:1:117,10
144
D235,1,144
S2318:4:217:-5026
M4:1:115,105,115,101
D256,256,122,256
'End of correction 1 for the Korvex Linker 3.00A.
END
