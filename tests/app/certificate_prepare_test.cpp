// The certificate layout prepared by the engine with the texts a clerk
// entered, written into its text objects as the main window writes them:
// exactly one A5 landscape page holding every text where the layout puts it.

#include <gtest/gtest.h>

#include "app/layouts.h"
#include "report/frxRegistration.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"
#include "report/views/frxMemoView.h"

using namespace Qt::StringLiterals;

TEST(CertificatePrepare, GivesOneA5LandscapePageWithTheEnteredTexts)
{
    frxRegisterReportClasses();
    std::unique_ptr<TfrxReport> report = frxLoadLayout(frxCertificateLayoutPath, u"frxReport1"_s);
    ASSERT_NE(report, nullptr);
    report->EngineOptions()->NewSilentMode = simSilent;
    const QList<QPair<QString, QString>> fields = {
        {u"Memo1"_s, u"МРЭО ГИБДД № 3"_s}, {u"Memo2"_s, u"77 АБ"_s},     {u"Memo3"_s, u"123456"_s},
        {u"Memo4"_s, u"B, C"_s},           {u"Memo5"_s, u"Инспектор"_s}, {u"Memo6"_s, u"Иванов И. И."_s},
        {u"Memo_date"_s, u"«5»  марта  2026 г."_s},
    };
    for (const auto &[name, text] : fields) {
        auto *memo = frx_cast<TfrxMemoView>(report->FindObject(name));
        ASSERT_NE(memo, nullptr) << name.toStdString();
        memo->SetText(text);
    }
    ASSERT_TRUE(report->PrepareReport()) << report->Errors().join(u'\n').toStdString();

    auto *pages = dynamic_cast<TfrxPreviewPages *>(report->PreviewPages());
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->Count(), 1);
    TfrxReportPage *page = pages->GetPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Orientation(), poLandscape);
    EXPECT_DOUBLE_EQ(page->PaperWidth(), 210);
    EXPECT_DOUBLE_EQ(page->PaperHeight(), 148);
    for (const auto &[name, text] : fields) {
        SCOPED_TRACE(name.toStdString());
        auto *placed = frx_cast<TfrxMemoView>(page->FindObject(name));
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->Text().trimmed(), text);
        auto *design = frx_cast<TfrxMemoView>(report->FindObject(name));
        EXPECT_DOUBLE_EQ(placed->AbsLeft(), design->Left());
        EXPECT_DOUBLE_EQ(placed->AbsTop(), design->Top());
    }
    // The labels of the layout come along unchanged.
    auto *label = frx_cast<TfrxMemoView>(page->FindObject(u"Memo9"_s));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Text().trimmed(), u"серии"_s);
}
