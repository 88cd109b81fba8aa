# Copies the text file IN to OUT with CR LF line ends, as Windows text files have them.
#   cmake -DIN=FILE -DOUT=FILE -P tools/to-crlf.cmake
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
