#pragma once
// The password dialog. The program has no keys: the dialog only leads to the notice window,
// and nothing entered in it is read.

#include <QWidget>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TForm4 : public QWidget {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* MaskEdit1;
    QLabel* Label2;
    QLineEdit* MaskEdit2;
    QPushButton* Button1;
    QPushButton* Button2;
    QGroupBox* GroupBox1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QRadioButton* RadioButton4;
    QRadioButton* RadioButton5;
    QButtonGroup* Methods; // exclusive, none chosen at start

public slots:
    void Button1Click();
    void Button2Click();

protected:
    // "&Anuluj" is the only way to close the dialog: a close asked for otherwise (a close box
    // that the window manager draws anyway, Alt+F4) is refused. The program's end closes it too.
    void closeEvent(QCloseEvent* event) override;

private:
    bool cancelling_ = false; // "&Anuluj" is closing the dialog
};

extern TForm4* Form4;

// The main window's "Ustaw hasło" (HasloClick): empties both password fields of Form4 and
// shows it without blocking.
void showPasswordDialog();
