/*
 * Helpers shared by the dataset pages: they create named boxes and counter groups, fill them from
 * a table's counter, and let Qt handle pending events during a run.
 */
#include "palvin/datasets/ui/datasetpage.h"

#include "palvin/general/generalrefresh.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>

namespace zu::palvin::datasetpage {

QLineEdit* box(QWidget* parent, const char* name, bool readOnly) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(readOnly);
    return edit;
}

// Skipped rows leave a null pointer in boxes, so the other indexes keep their meaning. Names {"a",
// "b", "", "d"} give three rows, with errors still at index 3.
QGroupBox* counterGroup(QWidget* parent, const QString& title, const std::array<const char*, 4>& names,
                        const std::array<const char*, 4>& labels, std::array<QLineEdit*, 4>& boxes) {
    auto* group = new QGroupBox(title, parent);
    auto* form = new QFormLayout(group);
    for (size_t i = 0; i < 4; ++i) {
        boxes[i] = nullptr;
        if (!names[i] || !*names[i]) continue;
        boxes[i] = box(group, names[i]);
        form->addRow(QString::fromUtf8(labels[i]), boxes[i]);
    }
    return group;
}

void showCounter(const std::array<QLineEdit*, 4>& boxes, const FixedCounter& counter) {
    const int values[] = {counter.read, counter.inserted, counter.updated, counter.errors};
    for (size_t i = 0; i < 4; ++i)
        if (boxes[i]) boxes[i]->setText(counterText(values[i]));
}

// Handlers, including a cancel click, may run before this returns.
void processEvents() {
    QApplication::processEvents();
}

} // namespace zu::palvin::datasetpage
