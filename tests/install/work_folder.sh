# Sourced by the install check: new_work_folder BUILD_DIR makes a temporary folder, $work,
# removed on exit. An install records in the build folder the files it placed and the folders
# it made (install_manifest.txt, install_folders.txt). The records of a real installation,
# which make uninstall reads, are moved aside, so that the check starts with none, and put
# back on exit.
install_records=(install_manifest.txt install_folders.txt)

new_work_folder() {
    work=$(mktemp -d)
    records_folder=$1
    mkdir "$work.kept"
    local record
    for record in "${install_records[@]}"; do
        [ ! -f "$records_folder/$record" ] || mv "$records_folder/$record" "$work.kept/"
    done
    trap restore_work_folder EXIT
}

restore_work_folder() {
    local record
    for record in "${install_records[@]}"; do
        if [ -f "$work.kept/$record" ]; then
            mv "$work.kept/$record" "$records_folder/$record"
        else
            rm -f "$records_folder/$record"
        fi
    done
    rm -rf "$work" "$work.kept"
}
