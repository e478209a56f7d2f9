#pragma once

class QCheckBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace Veridock::Branch::Ui {

// The form's widgets, built in code in the shape a designer form would give them.
class CryptoProForm
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QFrame* cryptoProFormFrame = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* descriptionLabel = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* fullNameLabel = nullptr;
    QLineEdit* fullNameLineEdit = nullptr;
    QLabel* emailLabel = nullptr;
    QLineEdit* emailLineEdit = nullptr;
    QLabel* companyLabel = nullptr;
    QLineEdit* companyLineEdit = nullptr;
    QFrame* licenseFrame = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QCheckBox* licenseCheckBox = nullptr;
    QLabel* licenseLabel = nullptr;
    QPushButton* continueButton = nullptr;
    QPushButton* declineButton = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

} // namespace Veridock::Branch::Ui
