#include "customers/GroupCommands.h"

#include "customers/UntDir.h"
#include "customers/UntDirEdt.h"
#include "data/DatabaseError.h"
#include "data/UntADOData.h"

#include <QLineEdit>

namespace GroupCommands {

int NewGroup(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString name, remark;
    bool ok = !args.isEmpty();
    for (qsizetype i = 0; ok && i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--remark") && i + 1 < args.size())
            remark = args.at(++i);
        else if (name.isEmpty() && !args.at(i).startsWith(QLatin1String("--")))
            name = args.at(i);
        else
            ok = false;
    }
    if (!ok || name.trimmed().isEmpty()) {
        err << QStringLiteral("用法：scrivora new-group 名称 [--remark 备注]") << Qt::endl;
        return 2;
    }
    // The same dialog and key rule as the group page, never shown.
    TfrmDir groups;
    TfrmDirEdt dialog;
    dialog.FOption = TOption::OptionAdd;
    dialog.FXH = groups.NewDirID();
    dialog.edtName->setText(name);
    dialog.edtRemark->setText(remark);
    try {
        dialog.SaveDir();
    } catch (const EDatabaseError &e) {
        err << QStringLiteral("保存失败！") << Qt::endl << e.message() << Qt::endl;
        return 1;
    }
    out << dialog.FXH << '\t' << name.trimmed() << Qt::endl;
    return 0;
}

int ListGroups(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (!args.isEmpty()) {
        err << QStringLiteral("用法：scrivora list-groups") << Qt::endl;
        return 2;
    }
    TADOData data;
    data.setSQLText(QStringLiteral("select * from Tab_Dir order by ID"));
    data.GetData(frmDbConnect->con);
    if (!data.ErrMsg().isEmpty()) {
        err << data.ErrMsg() << Qt::endl;
        return 1;
    }
    for (data.First(); !data.Eof(); data.Next())
        out << data.ValuesInt(QStringLiteral("ID")) << '\t' << data.ValuesStr(QStringLiteral("DirName")) << '\t'
            << data.ValuesStr(QStringLiteral("Remark")) << Qt::endl;
    return 0;
}

} // namespace GroupCommands
