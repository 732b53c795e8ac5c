#!/usr/bin/env node
// Extracts the interface icons from the MIT-licensed Hugeicons data published on npm as
// @iconify-json/hugeicons into resources/icons/hugeicons/<Name>.svg. Run it again only to change
// the set of icons; its output is committed. Usage: node scripts/extract-icons.mjs
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const packageName = "@iconify-json/hugeicons@1.2.35";

// File name (the name the interface asks for) → icon name in the data set. A name given as
// { name, filled: true } is drawn solid: its outline is filled as well as stroked.
const icons = {
    PictureInPicture: "picture-in-picture",
    MaximizeScreen: "maximize-screen",
    Note: "note",
    Clock01: "clock-01",
    Add01: "add-01",
    Settings01: "settings-01",
    HelpCircle: "help-circle",
    SidebarLeft: "sidebar-left",
    SidebarRight: "sidebar-right",
    Search01: "search-01",
    CancelCircle: "cancel-circle",
    Cancel01: "cancel-01",
    Alert02: "alert-02",
    Tick02: "tick-02",
    CursorText: "cursor-text",
    ClipboardPaste: "clipboard-paste",
    TextAlignLeft: "text-align-left",
    Globe02: "globe-02",
    File02: "file-02",
    FileImport: "file-import",
    Accessibility: "accessibility",
    ArrowDown01: "arrow-down-01",
    UnfoldMore: "unfold-more",
    ScanText: "scan-text",
    GoBackward10Sec: "go-backward-10-sec",
    GoForward10Sec: "go-forward-10-sec",
    PlayFilled: { name: "play", filled: true },
    PauseFilled: { name: "pause", filled: true },
};

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const out = join(root, "resources", "icons", "hugeicons");
const work = mkdtempSync(join(tmpdir(), "lectoria-icons-"));
try {
    execFileSync("npm", ["pack", packageName, "--silent", "--pack-destination", work], { cwd: work, stdio: ["ignore", "pipe", "inherit"] });
    const tarball = execFileSync("sh", ["-c", "ls *.tgz"], { cwd: work }).toString().trim();
    execFileSync("tar", ["xzf", tarball], { cwd: work });
    const set = JSON.parse(readFileSync(join(work, "package", "icons.json"), "utf8"));
    const info = JSON.parse(readFileSync(join(work, "package", "info.json"), "utf8"));
    if (info.license?.spdx !== "MIT")
        throw new Error(`unexpected licence: ${JSON.stringify(info.license)}`);
    mkdirSync(out, { recursive: true });
    for (const [file, wanted] of Object.entries(icons)) {
        const { name, filled } = typeof wanted === "string" ? { name: wanted, filled: false } : wanted;
        const icon = set.icons[name];
        if (!icon)
            throw new Error(`no icon named ${name}`);
        const width = icon.width ?? set.width ?? 24;
        const height = icon.height ?? set.height ?? 24;
        // Drawn in black; the application tints the glyph when it draws it.
        let body = icon.body.replaceAll("currentColor", "#000000");
        if (filled)
            body = body.replaceAll('fill="none"', 'fill="#000000"');
        const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">${body}</svg>\n`;
        writeFileSync(join(out, `${file}.svg`), svg);
    }
    console.log(`${Object.keys(icons).length} icons from ${packageName} written to ${out}`);
} finally {
    rmSync(work, { recursive: true, force: true });
}
