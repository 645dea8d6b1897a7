# Sourced by the install and package checks: new_work_folder BUILD_DIR makes a temporary folder,
# $work, removed on exit. cmake --install and cpack write their list of installed files into the
# build folder; the list of a real installation (make uninstall reads it) is put back on exit.
new_work_folder() {
    work=$(mktemp -d)
    kept_manifest="$1/install_manifest.txt"
    kept_copy=""
    if [ -f "$kept_manifest" ]; then
        kept_copy="$work.manifest"
        cp "$kept_manifest" "$kept_copy"
    fi
    trap restore_work_folder EXIT
}

restore_work_folder() {
    if [ -n "$kept_copy" ]; then mv "$kept_copy" "$kept_manifest"; else rm -f "$kept_manifest"; fi
    rm -rf "$work"
}
