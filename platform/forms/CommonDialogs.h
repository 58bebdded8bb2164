#pragma once
// The system's common dialogs as components: colour, font, and the picture dialogs that
// open and save image files. Execute() runs the dialog modally and returns true when
// the user confirmed it; the result is then in Color, Font or FileName, which are left
// as they were on cancel.
//
// The dialogs are Qt's own (not the desktop's), so that they look and answer the same
// on every desktop and under the test platform.

#include "platform/component/Component.h"
#include "platform/forms/Graphics.h"

#include <QObject>
#include <QString>

class TColorDialog : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
public:
    explicit TColorDialog(QObject *parent = nullptr);
    TColor Color() const { return m_color; }
    void SetColor(TColor color) { m_color = color; }
    virtual bool Execute();

private:
    TColor m_color = clBlack;
};

class TFontDialog : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(TFont Font READ Font WRITE SetFont)
public:
    explicit TFontDialog(QObject *parent = nullptr);
    TFont Font() const { return m_font; }
    void SetFont(const TFont &font) { m_font = font; }
    // The chosen face, height and style replace the font's; its colour and character
    // set stay.
    virtual bool Execute();

private:
    TFont m_font;
};

// Opens (or, with TSavePictureDialog, names) a picture file; the filter offers every
// image format the program can read (or write).
class TOpenPictureDialog : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString InitialDir READ InitialDir WRITE SetInitialDir)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
public:
    explicit TOpenPictureDialog(QObject *parent = nullptr);
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &name) { m_fileName = name; }
    QString InitialDir() const { return m_initialDir; }
    void SetInitialDir(const QString &dir) { m_initialDir = dir; }
    QString Title() const { return m_title; }
    void SetTitle(const QString &title) { m_title = title; }
    virtual bool Execute();

protected:
    bool run(bool save);

private:
    QString m_fileName;
    QString m_initialDir;
    QString m_title;
};

class TSavePictureDialog : public TOpenPictureDialog {
    Q_OBJECT
public:
    explicit TSavePictureDialog(QObject *parent = nullptr);
    bool Execute() override;
};
