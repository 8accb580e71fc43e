#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

// Holders of the shared pictures. Windows ask for a picture by the name of its list and its
// index, or by the icon's own name.
class TFrmHISInhosRes : public QObject
{
    Q_OBJECT
public:
    explicit TFrmHISInhosRes(QObject *parent = nullptr);

    // 24-pixel tool bar pictures (the normal and the disabled look come from one icon).
    static QIcon HImg24(int index);
    // Grid pictures; every list shows picture 3 in its first column.
    QList<QIcon> ilTreeImg() const { return m_tree; }
    // Pictures of the main window's tab set.
    static QIcon ilHotImg24(int index);
    // Menu pictures.
    static QIcon ilMenuImg(int index);

    // An icon of the program's set by name (for example "new", "delete", "print"); a drawn
    // placeholder when the set has no such icon.
    static QIcon icon(const QString &name);

private:
    QList<QIcon> m_tree;
};

class TFrmDocRes : public QObject
{
    Q_OBJECT
public:
    explicit TFrmDocRes(QObject *parent = nullptr);
    // Pictures of the document editor's tool bars and menus, by name.
    QIcon icon(const QString &name) const { return TFrmHISInhosRes::icon(name); }
};

extern TFrmHISInhosRes *FrmHISInhosRes;
extern TFrmDocRes *FrmDocRes;
