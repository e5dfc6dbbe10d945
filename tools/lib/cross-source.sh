# Sourced by package.sh and oabi/libs.sh. Defines crossSource, which prints
# the line of a package's list of sources for what comes from one of Debian's
# cross packages (BINARY-PACKAGE, at VERSIONcrossN): Debian builds those from
# the source package of the library itself, at VERSION, so that is the one
# named, with WHAT it gives and the cross package it comes as.
crossSource() { # SOURCE-PACKAGE WHAT BINARY-PACKAGE
    dpkg-query -W -f='${Version} ${source:Package} ${source:Version}\n' "$3" | {
        local version builder builderVersion
        read -r version builder builderVersion
        echo "$1 ${version%cross*} (Debian source package; $2, as Debian's $3 $version," \
             "which its source package $builder $builderVersion builds from it)"
    }
}
