#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace zu::kestor {

// "Gesla": the saved passwords of the application's three schema users for one instance. "*" stands
// where a password is saved and keeps it; an empty edit clears it.
class TfmGesla : public QWidget {
    Q_OBJECT
public:
    explicit TfmGesla(const QString& instance, QWidget* parent = nullptr);

    const QString& instance() const { return m_instance; }

    QLineEdit* edZula;
    QLineEdit* edArdautil;
    QLineEdit* edRarive;
    QPushButton* BitBtn1; // "Shrani"
    QPushButton* BitBtn2; // "Konec"

private:
    void BitBtn1Click();

    QString m_instance;
};

} // namespace zu::kestor
