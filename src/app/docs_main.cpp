// scrivora-docs man|completion FILE [VERSION DATE]: writes the manual page or the bash completion,
// at build time, from the program's own command table.
#include "app/ProgramDocs.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || (args.at(1) == QLatin1String("man") && args.size() != 5)) {
        QTextStream(stderr) << "usage: scrivora-docs man FILE VERSION DATE | completion FILE\n";
        return 2;
    }
    const QString text = args.at(1) == QLatin1String("man") ? ProgramDocs::manPage(args.at(3), args.at(4))
                                                            : ProgramDocs::bashCompletion();
    QFile file(args.at(2));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        QTextStream(stderr) << "cannot write " << args.at(2) << '\n';
        return 1;
    }
    return 0;
}
