#include "customers/GroupCommands.h"

#include "customers/UntDir.h"
#include "customers/UntDirEdt.h"
#include "data/DatabaseError.h"
#include "data/UntADOData.h"
#include "platform/cli/ListWriter.h"

#include <QLineEdit>

namespace GroupCommands {

const CommandSyntax &NewGroupSyntax()
{
    static const CommandSyntax syntax{"new-group", "新增网店分组", {{"名称", "分组的名称（网店名）"}},
                                  {
                                      {"remark", "备注", "分组的备注"},
                                  }};
    return syntax;
}

const CommandSyntax &ListGroupsSyntax()
{
    static const CommandSyntax syntax{"list-groups", "列出网店分组（编号、名称、备注）", {},
                                  {
                                      {"json", {}, "以 JSON 数组输出"},
                                  }};
    return syntax;
}

int NewGroup(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandArgs args;
    if (!args.parse(NewGroupSyntax(), arguments, err))
        return 2;
    const QString name = args.positional().value(0);
    const QString remark = args.value(QStringLiteral("remark"));
    if (name.trimmed().isEmpty()) {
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

int ListGroups(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    CommandArgs args;
    if (!args.parse(ListGroupsSyntax(), arguments, err))
        return 2;
    TADOData data;
    data.setSQLText(QStringLiteral("select * from Tab_Dir order by ID"));
    data.GetData(frmDbConnect->con);
    if (!data.ErrMsg().isEmpty()) {
        err << data.ErrMsg() << Qt::endl;
        return 1;
    }
    ListWriter list(out, args.isSet(QStringLiteral("json")), {"id", "name", "remark"});
    for (data.First(); !data.Eof(); data.Next())
        list.row({data.ValuesInt(QStringLiteral("ID")), data.ValuesStr(QStringLiteral("DirName")),
                  data.ValuesStr(QStringLiteral("Remark"))});
    list.finish();
    return 0;
}

} // namespace GroupCommands
