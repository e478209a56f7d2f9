#pragma once

#include "qdependent/MetaTypes.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace Veridock::Branch {

// The body of the signature-check step: the search for certificates with a private key, then one
// card per certificate (subject, issuer, last day of validity, where the key lives), or a plain
// word that none was found. Named "signCheck"; its status line is "certsStatusLabel", each card
// "certCard" with "subjectLabel", "issuerLabel", "validToLabel" and "keyLabel".
class SignCheckWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SignCheckWidget(QWidget* parent = nullptr);

    // Replaces whatever was shown by the certificates the search delivered.
    void ShowCerts(const QDependent::MetaTypes::Certs& certs);
    bool Searching() const { return searching; }

private:
    QWidget* BuildCard(const Crypto::Cert& cert);
    void SetStatus(const char* picture, const QString& text);

    QLabel* statusIcon;
    QLabel* statusText;
    QLabel* hint;
    QWidget* cards;
    QVBoxLayout* cardsLayout;
    bool searching = true;
};

} // namespace Veridock::Branch
