#pragma once

#include <memory>

class TPubFunc;

// The process-wide helpers, made before any window and released at exit in reverse order:
// the data access helper, the common helper and the connection holder.
class TAppGlobals
{
public:
    // `pubFunc` replaces the message boxes (tests pass a scripted one); ownership is taken.
    explicit TAppGlobals(TPubFunc *pubFunc = nullptr);
    ~TAppGlobals();
    TAppGlobals(const TAppGlobals &) = delete;
    TAppGlobals &operator=(const TAppGlobals &) = delete;
};
