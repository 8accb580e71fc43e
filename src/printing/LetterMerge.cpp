#include "printing/LetterMerge.h"

#include "platform/richtext/RichDocument.h"
#include "platform/ui/Clock.h"

#include <optional>

namespace LetterMerge {

QString DateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy.MM.dd"));
}

QString MergeItemText(const QString &text, const QString &name, bool withSurname, const QString &today)
{
    using namespace LetterPlaceholders;
    QString merged = text;
    // Name and surname exclude each other: an item with the whole name keeps "#姓#" as typed.
    if (text.contains(Name))
        merged.replace(Name, name);
    else if (withSurname && text.contains(Surname))
        merged.replace(Surname, name.left(1)); // one UTF-16 unit: two-character surnames are not known
    if (text.contains(Today))
        merged.replace(Today, today);
    return merged;
}

} // namespace LetterMerge

void MergeLetter(TRichDocument &doc, const QString &name, bool withSurname)
{
    using namespace LetterPlaceholders;
    // The date is read when an item first needs it, so a letter without "#今天#" never asks.
    QString today;
    doc.TransformItemTexts([&](const QString &text) -> std::optional<QString> {
        const bool hasName = text.contains(Name);
        const bool hasSurname = withSurname && text.contains(Surname);
        const bool hasToday = text.contains(Today);
        if (!hasName && !hasSurname && !hasToday)
            return std::nullopt;
        if (hasToday && today.isEmpty())
            today = LetterMerge::DateText(Clock::now().date());
        return LetterMerge::MergeItemText(text, name, withSurname, today);
    });
}
