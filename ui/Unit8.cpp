#include "ui/Unit8.h"

#include <QColor>
#include <QFont>

#include <string>
#include <vector>

#include "common/Version.h"
#include "forms/Accessible.h"
#include "forms/Text.h"

using forms::MakeFont;
using forms::TButton;

THelpForm* HelpForm = nullptr;

namespace {

struct THelpPage {
  const char* Heading;
  std::vector<const char*> Text;
};

enum TTopic { StartTopic, Overview, NewDB, OpenDB, DelDB, StartWork, StopWork, DataFile };

// In the order of TTopic. Every character counts, odd spellings and the
// blanks at the ends of two lines included.
const std::vector<THelpPage>& Pages() {
  static const std::vector<THelpPage> pages = {
      {"Horalind : Hilfe", {"Bitte klicken Sie auf einen der Knöpfe -->"}},
      {"Horalind : Übersicht",
       {"Mit diesem Programm bewahren Sie immer den Überblick",
        "wievíel Zeit Sie in ein bestimmtes Software-Projekt",
        "gesteckt haben. Einfach Datenbank laden, Arbeit starten",
        "und Horalind registriert, wie lange sie arbeiten.",
        "Das Programm unterstützt bis zu 255 verschiedene Benutzer,",
        "die einfach mit Hilfe einer Kennummer identifiziert werden.",
        "So kann horalind auch bei größeren Projekten, an denen",
        "mehrere Programmierer beteiligt sind genutzt werden."}},
      {"Horalind : Neue Datenbank erstellen",
       {"Wenn Sie im Hauptmenü diesen Knopf drücken, wird ein",
        "neues Fenster geöffnet, mit dem Sie den Namen der neuen",
        "Datenbank-Datei festlegen können.",
        "Sie können diesen Vorgang mit Hilfe des",
        "'Abbrechen'-Knopfes abbrechen. Wenn Sie auf 'OK' klicken, ",
        "wird die neue Datei angelegt, sie trägt die Endung '*.TDB'",
        "Die neue Datenbank ist automatisch geladen und Sie können",
        "mit der Arbeit beginnen ..."}},
      {"Horalind : Datenbank öffnen",
       {"Mit Hilfe dieser Funktion öffnen Sie ein Dialog-Fenster,",
        "indem Sie den Namen einer bereits vorhandenen Datenbank",
        "festlegen können. Diese Datenbank wird beim klicken des",
        "'OK'-Knopfes geöffnet. Sie können mit Ihrer Arbeit beginnen",
        "oder sich gespeicherte Arbeitssitzungen ansehen",
        "--> Datensätze zeigen"}},
      {"Horalind : Datenbank löschen",
       {"Mit diesem Knopf können Sie die aktuell geladenen Datenbank",
        "löschen. Wenn Sie die Sicherheitsabfrage mit 'Ja'",
        "beantworten, wird die Datei ohne Wiederherstellungsmöglichkeit",
        "(z.B. mit dem Papierkorb) gelöscht."}},
      {"Horalind : Arbeit starten",
       {"Wenn Sie hier klicken, wird eine neue Arbeitssitzung gestartet",
        "Als erstes fragt das Programm nach Ihrer Benutzernummer.",
        "Wenn Sie diese eingestellt haben, wird ein neues Fenster",
        "eingeblendet. Hier wird die aktuelle Uhrzeit, die Startzeit",
        "der Sitzung und die Arbeitszeit angezeigt. Wenn Sie die",
        "Sitzung beenden möchten, klicken Sie auf den 'Manager'-Knopf",
        "Das Hauptmenü wird dann wieder geöffnet. Nochmaliges drücken",
        "schliesst es wieder. Beenden der Sitzung mit --> Arbeit stoppen"}},
      {"Horalind : Arbeit stoppen",
       {"Wenn Sie hier klicken, wird die aktuelle Arbeitssitzung",
        "beendet. Das Programm fragt, ob diese Sitzung gespeichert",
        "werden soll. Nachdem Sie geantwortet haben, sind sie wieder",
        "im Hauptmenü, wo sie weitere Sitzungen beginnen oder",
        "vergangene abrufen können."}},
      {"Horalind : Datensätze zeigen",
       {"Hier können Sie die vergangenen Arbeitssitzungen ansehen",
        "und einzelne Sitzungen löschen.",
        " Achtung: Keine Sicherheitsabfrage !",
        "Mit Hilfe der beiden Pfeile rechts unten navigieren Sie sich",
        "durch die Datenbestände. Der erste Datensatz ist immer 0."}},
  };
  return pages;
}

// The same two lines close every page.
const std::string kNotice1 = std::string("Horalind, Version ") + common::kVersion;
const char* const kNotice2 = "Zeiterfassung für Software-Projekte";

// Lines 1 to 3 empty, the text from line 4, empty lines up to line 14, then
// the notice lines: always 16 lines, whatever was shown before.
void ShowHelpPage(TTopic topic) {
  const THelpPage& page = Pages()[topic];
  HelpForm->Label1->SetCaption(page.Heading);
  HelpForm->HelpMemo->Clear();
  for (int i = 0; i < 3; ++i) AddHelpLine("");
  for (const char* line : page.Text) AddHelpLine(line);
  while (HelpForm->HelpMemo->LineCount() < 14) AddHelpLine("");
  AddHelpLine(kNotice1);
  AddHelpLine(kNotice2);
  // The focus stays on the topic button; a reader hears the page begin.
  if (topic != StartTopic)
    forms::Announce(HelpForm->HelpMemo,
                    forms::Q(std::string(page.Heading) + ". " + page.Text.front()));
}

TButton* TopicButton(QWidget* parent, int top, const std::string& caption, const char* name) {
  auto* button = new TButton(parent, 7, top, 75, 25, caption);
  button->setObjectName(name);
  return button;
}

}  // namespace

void AddHelpLine(const std::string& line) { HelpForm->HelpMemo->AddLine(line); }

THelpForm::~THelpForm() {
  if (HelpForm == this) HelpForm = nullptr;
}

THelpForm::THelpForm() {
  // A dialog frame: fixed size, caption, no title-bar buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setObjectName("HelpForm");
  SetCaption("Horalind - Hilfe");
  SetDesignedPosition(529, 144);
  SetClientSize(425, 294);
  const QColor teal(0, 128, 128);
  SetColor(teal);
  SetFormFont(MakeFont("MS Sans Serif", 11));

  // The panels and the memo take the window's colour, so they need no
  // background of their own.
  Panel1 = new forms::TPanel(this, 0, 0, 425, 28);
  Panel1->setObjectName("Panel1");
  Label1 = new forms::TLabel(Panel1, 0, 0, 425, 28, "");
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setFont(MakeFont("Arial", 21, true, true));
  Label1->SetTextColor(Qt::black);

  // On the right, below Panel1, down to the bottom.
  Panel2 = new forms::TPanel(this, 425 - 88, 28, 88, 294 - 28);
  Panel2->setObjectName("Panel2");
  OverviewButton = TopicButton(Panel2, 8, "Übersicht", "OverviewButton");
  NewDBButton = TopicButton(Panel2, 38, "DB erstellen", "NewDBButton");
  OpenDBButton = TopicButton(Panel2, 70, "DB öffnen", "OpenDBButton");
  DelDBButton = TopicButton(Panel2, 102, "DB löschen", "DelDBButton");
  StartButton = TopicButton(Panel2, 132, "Arbeit starten", "StartButton");
  StopButton = TopicButton(Panel2, 164, "Arbeit stoppen", "StopButton");
  DataFileButton = TopicButton(Panel2, 196, "Datensätze", "DataFileButton");
  CloseButton = TopicButton(Panel2, 236, "Schliessen", "CloseButton");
  // Made after the topic buttons, so that Tab reaches the page after them;
  // it stays below the button column all the same.
  HelpMemo = new forms::TMemo(this, 16, 32, 313, 257);
  HelpMemo->setObjectName("HelpMemo");
  HelpMemo->SetBorder(false);
  HelpMemo->SetColors(Qt::black, teal);
  HelpMemo->SetWordWrap(false);
  // The lines were laid out for MS Sans Serif, which ran a little narrower
  // than its stand-in; without the narrower spacing the longest ones would
  // be cut at the memo's right edge.
  QFont memoFont = MakeFont("MS Sans Serif", 11);
  memoFont.setLetterSpacing(QFont::PercentageSpacing, 96);
  HelpMemo->setFont(memoFont);
  // The heading names the page a screen reader reads out.
  forms::LabelFor(Label1, HelpMemo);

  HelpMemo->stackUnder(Panel2);

  OnShow = [this] { FormShow(); };
  OverviewButton->OnClick = [this] { OverviewButtonClick(); };
  NewDBButton->OnClick = [this] { NewDBButtonClick(); };
  OpenDBButton->OnClick = [this] { OpenDBButtonClick(); };
  DelDBButton->OnClick = [this] { DelDBButtonClick(); };
  StartButton->OnClick = [this] { StartButtonClick(); };
  StopButton->OnClick = [this] { StopButtonClick(); };
  DataFileButton->OnClick = [this] { DataFileButtonClick(); };
  CloseButton->OnClick = [this] { CloseButtonClick(); };
}

// Each time the window comes up it starts on the start page, never on the
// topic that was open when it was closed.
void THelpForm::FormShow() { ShowHelpPage(StartTopic); }
void THelpForm::OverviewButtonClick() { ShowHelpPage(Overview); }
void THelpForm::NewDBButtonClick() { ShowHelpPage(NewDB); }
void THelpForm::OpenDBButtonClick() { ShowHelpPage(OpenDB); }
void THelpForm::DelDBButtonClick() { ShowHelpPage(DelDB); }
void THelpForm::StartButtonClick() { ShowHelpPage(StartWork); }
void THelpForm::StopButtonClick() { ShowHelpPage(StopWork); }
void THelpForm::DataFileButtonClick() { ShowHelpPage(DataFile); }
void THelpForm::CloseButtonClick() { HelpForm->Hide(); }
