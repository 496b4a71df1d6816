#pragma once
// The check-in analysis form: the check-in plan of the planning rules on three tabs (what the
// user has to decide, what can be checked in as it is, what is only worth knowing), each row
// with the thumbnail of its file. OK answers the rows to check in, to save and check in, and
// to discard; the answer is built from the row each tick box and combo box carries, so sorting
// a table never mixes up decisions.
//
//   CheckIn_All form(plan);
//   if (form.exec() == QDialog::Accepted) use(form.out);
//
// Thumbnails are extracted off the GUI thread, at most four at a time in one pool of the
// process, when their row is first shown; the picture reaches the label through a queued
// signal. Extracted pictures are cached as "<file name>.png" in the TEMP folder and reused
// while they are at least as new as their file.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QRunnable>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "kestro_plm_core/check_in_rules.h"
#include "kestro_plm_core/odoo_interface/gui_elements/ui_check_in_all.h"

class QSettings;
class QShowEvent;
class QTableWidget;
class QThreadPool;

namespace kestro_plm_core::odoo_interface::gui_elements {

// ---- thumbnails ------------------------------------------------------------------------------

// The most extractions that run at once in the process.
inline constexpr int TUMBNAIL_THREADS = 4;
// The side of a thumbnail label, in pixels.
inline constexpr int TUMBNAIL_SIDE = 100;

// Writes the preview of a file as a PNG (longest side 256, cut square); throws with the reason
// when the file has no preview. Any thread; touches no widget.
using TumbnailExtractor = std::function<void(const std::string& from, const std::string& to)>;
// Replaces the extraction (an empty function restores the system's thumbnails).
void setTumbnailExtractor(TumbnailExtractor extractor);

// The folder of the cache: "thumbnails" in the process's private temporary folder, made for
// its owner only; throws when a folder there is not the user's own.
std::string tumbnailCacheFolder();
// The cache file of a source file, in the cache folder: its plain file name, "-", the first 16
// hexadecimal digits of the SHA-256 of its whole path, and ".png" (a file of the same name in
// another folder has a picture of its own).
std::string tumbnailCachePath(const std::string& source);
// The cache file of the source, made when it is missing or older than the source (written
// beside it and renamed over it; a file there that is not the user's own plain file is never
// taken); "" when the file has no preview. Never throws; any thread.
std::string extract_tumbnail(const std::string& source);
// The pool of the thumbnails, made on first use with TUMBNAIL_THREADS threads. GUI thread.
QThreadPool* _tumbnail_pool();

// Carries a finished extraction's preview path ("" for none) back to its label. Named
// TumbnailSignals, not _TumbnailSignals, as TumbnailTask is not _TumbnailTask: an underscore and
// a capital are reserved to the C++ implementation (issue 86 asked for it).
class TumbnailSignals : public QObject {
    Q_OBJECT
public:
    TumbnailSignals() = default;
Q_SIGNALS:
    void done(const QString& path);
};
// The carrier is shared by its label and its task, and deleted on its own thread once both let
// it go, so a task that outlives its label still emits into a live object.
using TumbnailSignalsPtr = std::shared_ptr<TumbnailSignals>;
TumbnailSignalsPtr makeTumbnailSignals();

// One extraction on a pool thread; the pool deletes it after it ran.
class TumbnailTask : public QRunnable {
public:
    TumbnailTask(std::string from_file, TumbnailSignalsPtr signals);
    void run() override;

    std::string _from_file;
    TumbnailSignalsPtr _signals;
};

// A 100 x 100 label that shows "..." until the preview of its file arrives; the extraction
// starts the first time the label is shown, once.
class ImgWidgetTumbnail : public QLabel {
    Q_OBJECT
public:
    explicit ImgWidgetTumbnail(QWidget* parent = nullptr, const QString& image_from = QString());

    void _onTumbnailReady(const QString& path);

    QString _image_from;
    bool _load_started = false;
    TumbnailSignalsPtr _signals;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The row and the column of the table the label stands in, fitted to what it shows now.
    void _fitCell();
};

// ---- the form --------------------------------------------------------------------------------

// Where the form keeps its size and place (saved on OK only).
inline constexpr char CHECK_IN_GEOMETRY[] = "CheckIn_All";
inline constexpr char CHECK_IN_TITLE[] = "Check-in analysis form";

// The tick box of a row of the check-in tab, with the row it stands for.
class CheckInRowBox : public QCheckBox {
public:
    explicit CheckInRowBox(check_in_rules::Row row) : row(std::move(row)) {}
    check_in_rules::Row row;
};
// The decision of a row of the decision tab, with the row it stands for.
class CheckInRowCombo : public QComboBox {
public:
    explicit CheckInRowCombo(check_in_rules::Row row) : row(std::move(row)) {}
    check_in_rules::Row row;
};

class CheckIn_All : public QDialog, public Ui_dialog_check_in {
    Q_OBJECT
public:
    // The extra widget of a table row.
    enum class RowWidget { None, Combo, CheckBox };

    // Builds and fills the form over the plan; no parent window.
    explicit CheckIn_All(const check_in_rules::CheckInPlan& vals);
    ~CheckIn_All() override;

    void populateTable(QTableWidget* table, const std::vector<check_in_rules::Row>& rows,
                       RowWidget widget = RowWidget::None);
    // The ticked rows of the check-in tab into out["to_check_in"], in the table's order.
    void setCheckIn();
    // The rows of the decision tab whose choice is to save or to discard, in the table's order.
    void setAsk();
    void restoreLocalGeometry();
    void saveLocalLayoutSettings();
    // Reads the answer, keeps the geometry, then closes Accepted.
    void accept() override;

    check_in_rules::CheckInPlan vals;
    std::unique_ptr<QSettings> settings;
    // The check-in answer: exactly "to_check_in", "save_and_check_in" and "discard", made
    // empty with the form and filled by OK.
    check_in_rules::CheckInPlan out = check_in_rules::CheckInPlan::answer();
};

}  // namespace kestro_plm_core::odoo_interface::gui_elements
