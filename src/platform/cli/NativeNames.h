#pragma once

// File names that are not UTF-8 (a GBK name unpacked from a Windows zip): Qt reads every name as
// UTF-8 and cannot spell such a file again, so a command could never open it.
namespace NativeNames {

// The program's arguments with each argument that is not UTF-8 and names a file or folder (or a
// file in a folder) that exists replaced by a name Qt can spell: the file is opened once by its
// own bytes and named through /proc/self/fd, which every later open follows. "--opt=NAME" is
// read the same way. The result lives as long as the program; the arguments are left as they are
// where nothing needs a new name.
char **reachable(int argc, char **argv);

} // namespace NativeNames
