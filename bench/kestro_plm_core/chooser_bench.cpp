// The ERP document chooser built from ready-made rows with previews (decode, scale, entries,
// geometry) beside a bare QListWidget given the same decoded, scaled icons and texts, at 100 and
// 1,000 documents.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>

#include "common/value.h"
#include "kestro_plm_core/odoo_interface/gui_elements/simpledocview.h"

namespace {

QApplication& chooserBenchApp() {
    static int argc = 1;
    static char name[] = "kestro_plm_core_chooser_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    static QTemporaryDir settings;  // the chooser's geometry is kept away from the user's settings
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    return app;
}

std::string chooserBenchPreview() {
    QImage image(160, 160, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setBrush(Qt::darkCyan);
    painter.drawEllipse(20, 20, 120, 120);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

// Five-value rows as the related-documents call hands them, every one with a preview.
common::Value chooserBenchRows(int count) {
    const std::string preview = chooserBenchPreview();
    common::Value rows = common::Value::array();
    for (int i = 0; i < count; ++i)
        rows.push_back(common::Value::array({i + 1, "DOC-" + std::to_string(i), preview, i % 3, "Document " + std::to_string(i)}));
    return rows;
}

void BM_DocumentChooserFromRows(benchmark::State& state) {
    chooserBenchApp();
    kestro_plm_core::odoo_interface::gui_elements::simpledocview::Options options;
    options.packdata = chooserBenchRows(static_cast<int>(state.range(0)));
    options.use_checkbox = true;
    for (auto _ : state) {
        kestro_plm_core::odoo_interface::gui_elements::simpledocview::SimpleDocumentView chooser(options);
        benchmark::DoNotOptimize(chooser.view->count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same entries put into a plain list by hand: decode, scale, item, check box.
void BM_BareListWidgetFill(benchmark::State& state) {
    chooserBenchApp();
    const common::Value rows = chooserBenchRows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QListWidget list;
        list.setIconSize(QSize(200, 200));
        for (const auto& row : rows) {
            const QImage image = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(row[2].get<std::string>())));
            auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(image).scaled(200, 200)),
                                             QString::fromStdString(row[1].get<std::string>()));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
            list.addItem(item);
        }
        benchmark::DoNotOptimize(list.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_DocumentChooserFromRows)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListWidgetFill)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
