#include "data/DatabaseError.h"

// Rethrows the exception in flight to sort it by type; with none in flight, throw calls
// std::terminate.
QString CaughtErrorText()
{
    try {
        throw;
    } catch (const EDatabaseError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}
