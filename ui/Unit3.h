#pragma once
// The notice window: the program cannot set a key for the hidden text.

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    QLabel* Logo;
    QFrame* Bevel1;
    QLabel* Label2;
    QLabel* Label5;
    QLabel* Label9;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label1;
    QFrame* Bevel2;
    QPushButton* Wyjscie;

public slots:
    void WyjscieClick();
};

extern TForm3* Form3;
