// Address labels for the customers the list shows, or the selected ones: the
// label dialog, then the print preview (printing through the system's
// printers) or a PDF file.
#include "export/export_formats.h"
#include "labels/label_page.h"
#include "listwin/dialogs.h"
#include "listwin/label_dialog.h"
#include "listwin/list_window.h"
#include "store/customer_list.h"
#include "store/list_types.h"
#include "toolkit/toolkit.h"

#include <QDate>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>


using namespace Qt::StringLiterals;

void ListWindow::PrintLabels()
{
    const std::vector<store::RowId> ids = ChosenRowIds();
    if (ids.empty())
        return;

    std::vector<labels::LabelText> texts;
    bool read = false;
    {
        const toolkit::BusyPointer busy;
        store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
        if (list) {
            const store::Outcome<std::vector<CustomerRecord>> customers = list->ReadCustomers(ids);
            if ((read = customers.ok()))
                for (const CustomerRecord &customer : *customers)
                    texts.push_back(labels::LabelOf(customer));
        }
    }
    if (!read) {
        listwin::Warn(u"名簿ファイルを読めませんでした。"_s);
        return;
    }
    listwin::PrintLabels(this, texts);
}

bool listwin::PrintLabels(QWidget *parent, const std::vector<labels::LabelText> &texts)
{
    if (texts.empty())
        return false;

    // The preview returns to the choices unless it printed: a sheet chosen
    // wrong, or a start, is mended without beginning again.
    LabelDialog dialog(int(texts.size()), parent);
    for (;;) {
        const int choice = listwin::ExecDialog(dialog);
        if (choice != LabelDialog::Preview && choice != LabelDialog::SavePdf)
            return false;
        // A PDF is printed elsewhere, perhaps on another printer: it gets no printer's adjustment.
        labels::PrintOptions options{dialog.Sheet(), dialog.Start(), dialog.SenderLine(), {}};

        if (choice == LabelDialog::SavePdf) {
            const QString path = listwin::AskSaveFileName(
                parent, u"宛名ラベルを PDF に保存"_s,
                u"宛名ラベル_%1.pdf"_s.arg(QDate::currentDate().toString(u"yyyyMMdd")), u"PDF (*.pdf)"_s, u"pdf"_s);
            if (path.isEmpty())
                return false;
            QString error;
            {
                const toolkit::BusyPointer busy;
                error = labels::WritePdf(path, texts, options);
            }
            if (!error.isEmpty()) {
                listwin::Warn(u"PDF を保存できませんでした。"_s + u'\n' + error);
                return false;
            }
            listwin::Inform(parent, u"%1件の宛名ラベルを保存しました。"_s.arg(texts.size()) + u'\n' +
                                      QFileInfo(path).fileName());
            return true;
        }

        // The printer's page is the sheet itself, corner to corner.
        QPrinter printer(QPrinter::HighResolution);
        printer.setFullPage(true);
        labels::SetUpPage(printer);
        printer.setDocName(u"宛名ラベル"_s);
        if (const QString name = dialog.PrinterName(); !name.isEmpty())
            printer.setPrinterName(name);
        QPrintPreviewDialog preview(&printer, parent);
        preview.setObjectName(u"LabelPreview"_s);
        preview.setWindowTitle(u"宛名ラベルのプレビュー"_s);
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter *target) {
            // The printer may have been changed in the print dialog since the last painting.
            options.adjustment = labels::LoadAdjustment(target->printerName());
            QPainter painter(target);
            labels::PaintLabels(*target, painter, texts, options);
        });
        if (listwin::ExecDialog(preview) == QDialog::Accepted)
            return true;  // printed
    }
}
