#pragma once
// Answering Qt's own file dialog as a user does, without depending on how far it has got. The
// dialog reads a folder in the background: what it does with a typed name (select the listed
// file, complete it, or take it as a new name) depends on whether the file is listed yet, so
// every step here first waits until it is.

class QFileDialog;
class QString;

namespace mirovant::test {

// How long a dialog may take to list a folder. Waiting ends as soon as the file shows; only a
// machine far too busy to run the tests at all reaches this.
inline constexpr int kListingLimitMs = 60000;

// Waits until the dialog's list shows the file at path; false when it does not within the
// limit.
bool waitUntilListed(QFileDialog* dialog, const QString& path);

// Opens the file's folder in the dialog, waits until the file is listed, puts its full name in
// the name field and accepts. False when the file never showed in the list.
bool chooseFile(QFileDialog* dialog, const QString& path);

} // namespace mirovant::test
