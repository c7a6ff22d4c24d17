#include "MyQLabel.h"

MyQLabel::MyQLabel(QWidget *parent) : QLabel(parent) {}

// The press stays accepted, so it goes no further than the label.
void MyQLabel::mousePressEvent(QMouseEvent *)
{
    emit clicked();
}
