// The panel on the line, as the register of sites knows it. After "Считать" the panel is looked
// for by its settings: the one whose last known settings are the read's, or else the closest,
// offered to the technician to confirm, or a new panel added to the register. The read is then
// attached to it, and the status line says where the panel stands against the team's last
// record of it; that record stays at hand for the comparison. A verified write goes to the
// panel the window knows to be on the line.
#pragma once

#include "journalImage.h"
#include "siteRegister.h"
#include "untNewPanel.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace kliro {

class DeviceLink;
class JournalSession;
class Prompts;

// The answers of the question after a read the register does not know by its settings, after
// the candidates themselves: "Новый прибор…", "Не указывать" (Esc).
QStringList UnrecognisedAnswers();

class PanelRecognition : public QObject
{
    Q_OBJECT

public:
    PanelRecognition(QWidget &window, JournalSession &journal, DeviceLink &link, Prompts &prompts);

    // The panel the window takes to be on the line; none until a read has found it, and none
    // once the panel is forgotten (another port, the port lost).
    std::optional<RegisterPanel> panel() const { return current; }
    // The team's last record of that panel as it stood before the read, to compare with; none
    // without one.
    std::optional<JournalImage> lastRecord() const { return record; }

    // Ctrl+Shift+N: the panel of the last read, attached to no panel of the register, added to
    // it as a new panel (its site and name asked), and the read attached to it.
    void addReadPanel();

    // Asks for a new panel's site and name (`sites`: the register's site names, to choose
    // from); the dialog unless set otherwise (tests).
    std::function<std::optional<NamedPanel>(const QStringList &sites)> askNewPanel;

signals:
    // Where the panel stands (the status line's text, exactly), with the details for its hint.
    void recognised(const QString &line, const QString &detail);
    // The panel taken to be on the line is another, or none.
    void panelChanged();

private:
    void readCompleted();
    // The read `entry` attached to `visit`'s panel with what differs from its last record, told.
    void found(SiteRegister &sites, const PanelVisit &given, const QString &entry);
    // `detail` with the note of a team's server that could not be asked, when there is one.
    QString withNote(const QString &detail) const;
    void writeCompleted();
    // The register of the program's journal, signed by the technician of the setting.
    std::optional<SiteRegister> siteRegister();
    std::optional<PanelVisit> chooseCandidate(const Recognition &found);
    std::optional<PanelVisit> addPanel(SiteRegister &sites);

    QWidget &window;
    JournalSession &journal;
    DeviceLink &link;
    Prompts &prompts;
    QString lastEntry;      // the entry of the transfer under way, or of the last one
    QString unattachedRead; // the last read's entry while it belongs to no panel
    std::optional<RegisterPanel> current;
    std::optional<JournalImage> record;
    QString teamNote; // why the last read was not looked up on the team's server
};

// The record a visit keeps as the comparison takes it: "после записи 12.03.2026 (Иванов И. И.)".
JournalImage VisitImage(const PanelVisit &visit);

} // namespace kliro
