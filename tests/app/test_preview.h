#pragma once

// A stand-in for the preview window: ShowReport opens it modally; it waits in
// its loop until the report is prepared, as the real one does, then lets the
// test act in it (press "Print" ...). TTestPreviewInstaller makes it the
// preview of every report while it exists.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include "report/frxRegistration.h"
#include "report/model/frxReport.h"

// A preview window for the tests: it waits in its modal loop until the
// report is prepared, as the real one does, then lets the test act in it
// (press "Print" ...).
class TTestPreview : public TfrxReportPreviewWindow
{
public:
    static inline int Shown = 0;
    static inline TfrxReport *LastReport = nullptr;
    static inline int LastPageCount = -1;
    static inline std::function<void(TfrxReport *)> Action;

    void Init(TfrxReport *Report) override { FReport = Report; }
    void ShowModal() override
    {
        ++Shown;
        LastReport = FReport;
        auto *pages = FReport->PreviewPages();
        QElapsedTimer t;
        t.start();
        // The report prepares on its 50 ms timer; errors of an earlier run stay
        // in its list until then.
        while (pages->Count() == 0 && t.elapsed() < 5000 && !(t.elapsed() > 300 && !FReport->Errors().isEmpty()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        LastPageCount = pages->Count();
        if (Action && pages->Count() > 0)
            Action(FReport);
    }
    void ShowModeless(bool) override {}
    void Close() override {}

private:
    TfrxReport *FReport = nullptr;
};

class TTestPreviewInstaller
{
public:
    TTestPreviewInstaller()
    {
        // Registered first, so that the program's own registration of the
        // real preview window does not replace the stand-in later.
        frxRegisterReportClasses();
        FSaved = frxReportServices().CreatePreviewWindow;
        frxReportServices().CreatePreviewWindow = [](TfrxReport *) -> TfrxReportPreviewWindow * {
            return new TTestPreview;
        };
        TTestPreview::Shown = 0;
        TTestPreview::LastReport = nullptr;
        TTestPreview::LastPageCount = -1;
        TTestPreview::Action = nullptr;
    }
    ~TTestPreviewInstaller()
    {
        TTestPreview::Action = nullptr;
        frxReportServices().CreatePreviewWindow = FSaved;
    }
    TTestPreviewInstaller(const TTestPreviewInstaller &) = delete;
    TTestPreviewInstaller &operator=(const TTestPreviewInstaller &) = delete;

private:
    std::function<TfrxReportPreviewWindow *(TfrxReport *)> FSaved;
};
