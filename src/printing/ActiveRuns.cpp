/*
 * One process-wide atomic counter, raised by each Guard's constructor and lowered by its
 * destructor.
 */
#include "printing/ActiveRuns.h"

#include <atomic>

namespace {
std::atomic<int> running{0};
}

namespace ActiveRuns {

int count()
{
    return running.load();
}

Guard::Guard()
{
    ++running;
}

Guard::~Guard()
{
    --running;
}

} // namespace ActiveRuns
