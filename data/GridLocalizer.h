#pragma once

#include <QHash>
#include <QList>
#include <QStringList>

// The texts of the grid and editor controls in another language, read from
// "traducaodevexpress.ini" next to the host program. Each group of the file is one language and
// holds resource name = text; the selected language's texts replace the controls' own.
class TGridLocalizer
{
public:
    static QString defaultFileName(); // in the host program's folder

    // False (and nothing loaded) when the file is missing.
    bool LoadFromFile(const QString& path);
    QStringList languages() const; // in the order of the file

    // Selects the language at that index of languages(); an index the file lacks selects none.
    void setLanguageIndex(int index);
    int languageIndex() const { return index_; }

    void setActive(bool active) { active_ = active; }
    bool active() const { return active_; }

    // The selected language's text for a resource, or fallback when inactive or not translated.
    QString text(const QString& resource, const QString& fallback) const;

private:
    struct Language {
        QString name;
        QHash<QString, QString> texts;
    };
    QList<Language> languages_;
    int index_ = -1;
    bool active_ = false;
};
