#pragma once
// The information window: what the program is and whom to contact.

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    QLabel* Logo;
    QFrame* Bevel1;
    QLabel* Label1;
    QLabel* Label5;
    QLabel* Label9;
    QLabel* Label6;
    QLabel* Label2;
    QLabel* Label7; // the author's name
    QLabel* Label3; // web address
    QLabel* Label8; // e-mail address
    QPushButton* Wyjscie;

    // Shows the project's home page in Label3 and the address to write to in Label8; a label
    // with nothing to show is hidden.
    void showAddresses(const QString& homePage, const QString& contact);

public slots:
    void WyjscieClick();
};

extern TForm2* Form2;

// The main window's "Informacje" (PomocClick): shows Form2 without blocking.
void showInformationWindow();
