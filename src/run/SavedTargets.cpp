// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/SavedTargets.h"

#include "platform/LosslessText.h"
#include "platform/Settings.h"

#include <QSettings>

namespace tf {

namespace {

const QString TargetsKey = QStringLiteral("Targets");
const QString TextKey = QStringLiteral("Text");
const QString TextBytesKey = QStringLiteral("TextBytes");
const QString SubFoldersKey = QStringLiteral("SubFolders");
const QString SelectedKey = QStringLiteral("Selected");
const QString ReferenceKey = QStringLiteral("Reference");
const QString ZeroLengthKey = QStringLiteral("Options/ZeroLength");
const QString DuplicatesKey = QStringLiteral("Options/Duplicate");
const QString SameNameKey = QStringLiteral("Options/SameName");

// QSettings gives back an INI file's values as text.
bool readFlag(const QVariant &v, bool fallback)
{
    const QString text = v.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return fallback;
}

} // namespace

std::optional<SavedTargets> LoadSavedTargets()
{
    const auto s = Settings::open();
    if (!Settings::readable(*s))
        return std::nullopt;
    SavedTargets out;
    const int n = s->beginReadArray(TargetsKey);
    for (int i = 0; i < n; ++i) {
        s->setArrayIndex(i);
        // A line whose folder is not UTF-8 has its exact bytes beside its text.
        const QVariant bytes = s->value(TextBytesKey);
        const QVariant text = bytes.typeId() == QMetaType::QByteArray
                                  ? QVariant(LosslessText(bytes.toByteArray()))
                                  : s->value(TextKey);
        if (text.typeId() != QMetaType::QString || !text.toString().contains(QLatin1Char('/')))
            continue;
        SearchTarget line;
        line.text = text.toString();
        line.itemData = readFlag(s->value(SubFoldersKey), true) ? 1 : 0;
        line.selected = readFlag(s->value(SelectedKey), true);
        line.reference = readFlag(s->value(ReferenceKey), false);
        out.lines.append(line);
    }
    s->endArray();
    if (out.lines.isEmpty())
        return std::nullopt;
    out.options.zeroLength = readFlag(s->value(ZeroLengthKey), true);
    out.options.duplicates = readFlag(s->value(DuplicatesKey), true);
    out.options.sameName = readFlag(s->value(SameNameKey), true);
    if (!out.options.zeroLength && !out.options.duplicates && !out.options.sameName)
        out.options = RunOptions{};
    return out;
}

void SaveTargets(const TargetList &lines, const RunOptions &options)
{
    const auto s = Settings::open();
    // Lines beyond the new count would otherwise stay in the file.
    s->remove(TargetsKey);
    s->beginWriteArray(TargetsKey, int(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        s->setArrayIndex(i);
        // An INI file holds text as UTF-8, which a byte that is not UTF-8 cannot pass through:
        // such a line keeps its exact bytes as well (its text is then only what is shown).
        s->setValue(TextKey, HoldsRawBytes(lines[i].text) ? ShownText(lines[i].text) : lines[i].text);
        if (HoldsRawBytes(lines[i].text))
            s->setValue(TextBytesKey, LosslessBytes(lines[i].text));
        s->setValue(SubFoldersKey, lines[i].withSubfolders());
        s->setValue(SelectedKey, lines[i].selected);
        s->setValue(ReferenceKey, lines[i].reference);
    }
    s->endArray();
    s->setValue(ZeroLengthKey, options.zeroLength);
    s->setValue(DuplicatesKey, options.duplicates);
    s->setValue(SameNameKey, options.sameName);
}

} // namespace tf
