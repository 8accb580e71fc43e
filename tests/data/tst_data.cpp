#include <QTest>
class TestData : public QObject { Q_OBJECT private Q_SLOTS: void nothing() {} };
QTEST_MAIN(TestData)
#include "tst_data.moc"
