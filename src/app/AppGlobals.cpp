/*
 * Creates the data helper, the common helper (the given one or a new one) and the connection
 * holder, then provides the text commands; teardown deletes and nulls them in reverse order.
 */
#include "app/AppGlobals.h"

#include "app/TextCommands.h"
#include "data/UntADOData.h"
#include "data/UntDbConnect.h"
#include "data/UntPUBFunc.h"

TAppGlobals::TAppGlobals(TPubFunc *pubFunc)
{
    ADOData = new TADOData;
    PubFunc = pubFunc ? pubFunc : new TPubFunc;
    frmDbConnect = new TfrmDbConnect;
    TextCommands::provide();
}

TAppGlobals::~TAppGlobals()
{
    delete frmDbConnect;
    frmDbConnect = nullptr;
    delete PubFunc;
    PubFunc = nullptr;
    delete ADOData;
    ADOData = nullptr;
}
