#!/usr/bin/env node
// Writes the placeholder portraits of the built-in voices, resources/voices/VoiceAvatar_<id>.svg:
// a soft two-tone gradient with an abstract head-and-shoulders figure, different for each voice.
// Its output is committed; run it again after a change to the voice catalogue.
// Usage: node scripts/make-voice-portraits.mjs
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

// The catalogue's voice ids, in its order.
const voiceIDs = [
    "af_heart", "af_bella", "af_nicole", "af_sarah", "am_fenrir", "am_michael", "am_puck", "am_echo",
    "bf_alice", "bf_emma", "bf_lily", "bm_daniel", "bm_george", "bm_lewis", "jf_alpha", "jm_kumo",
    "zf_xiaoxiao", "zm_yunjian", "ef_dora", "em_alex", "ff_siwis", "hf_alpha", "hm_omega", "if_sara",
    "im_nicola", "pf_dora", "pm_alex",
];

function hsl(h, s, l) {
    // HSL to #rrggbb, h in degrees, s and l in 0..1.
    const k = (n) => (n + h / 30) % 12;
    const a = s * Math.min(l, 1 - l);
    const f = (n) => l - a * Math.max(-1, Math.min(k(n) - 3, Math.min(9 - k(n), 1)));
    const hex = (x) => Math.round(x * 255).toString(16).padStart(2, "0");
    return `#${hex(f(0))}${hex(f(8))}${hex(f(4))}`;
}

function portrait(index) {
    // Successive voices sit a golden angle apart on a warm-leaning colour wheel.
    const hue = (20 + index * 137.508) % 360;
    const top = hsl(hue, 0.48, 0.72);
    const bottom = hsl((hue + 28) % 360, 0.42, 0.52);
    const figure = hsl((hue + 190) % 360, 0.30, 0.93);
    const headRadius = 15 + (index % 3) * 1.5;
    const headY = 41 + ((index >> 1) % 3) * 1.5;
    const shoulderWidth = 30 + (index % 4) * 2.5;
    const angle = 120 + (index % 5) * 20;
    return `<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 96 96">
<defs><linearGradient id="g" gradientUnits="userSpaceOnUse" x1="48" y1="0" x2="48" y2="96" gradientTransform="rotate(${angle - 180} 48 48)"><stop offset="0" stop-color="${top}"/><stop offset="1" stop-color="${bottom}"/></linearGradient></defs>
<rect width="96" height="96" fill="url(#g)"/>
<circle cx="48" cy="${headY}" r="${headRadius}" fill="${figure}" fill-opacity="0.9"/>
<ellipse cx="48" cy="${headY + headRadius + 30}" rx="${shoulderWidth}" ry="${24}" fill="${figure}" fill-opacity="0.9"/>
</svg>
`;
}

const out = join(dirname(fileURLToPath(import.meta.url)), "..", "resources", "voices");
mkdirSync(out, { recursive: true });
voiceIDs.forEach((id, index) => writeFileSync(join(out, `VoiceAvatar_${id}.svg`), portrait(index)));
console.log(`${voiceIDs.length} portraits written to ${out}`);
