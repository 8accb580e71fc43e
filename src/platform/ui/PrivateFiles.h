#pragma once

#include <QString>

#include <sys/types.h>

// Buyers' names, addresses and phone numbers are nobody else's business: the program's own files
// are readable by this user only, whatever the desktop's umask says.
namespace PrivateFiles {

// Files this process creates from now on get no rights for group and others (umask 077). The
// user's own umask is kept for the programs it starts.
void restrictNewFiles();
// The umask the user started the program with.
mode_t userUmask();

// Creates `dir` (with its missing parents) readable by this user only. A folder that exists
// keeps the mode the user gave it. False when it cannot be made.
bool makeFolder(const QString &dir);

// Gives a started program (a browser, a file manager) the user's own umask for as long as it
// lives; the program's own files go back to private ones afterwards.
class TUserUmask
{
public:
    TUserUmask();
    ~TUserUmask();
    TUserUmask(const TUserUmask &) = delete;
    TUserUmask &operator=(const TUserUmask &) = delete;

private:
    mode_t m_restore;
};

} // namespace PrivateFiles
