#pragma once

// How many print runs are going on. Maintenance that replaces the database file waits for none.
namespace ActiveRuns {

int count();

// Counts one run for its lifetime.
class Guard
{
public:
    Guard();
    ~Guard();
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;
};

} // namespace ActiveRuns
