// Writes the page's list of examples: every row of every metafile of the examples folder,
// with the texts of the files the rows name, once each, and the settings a row is run with
// where its metafile needs some (web/example-settings.json).
//   node examples.mjs EXAMPLES_FOLDER SETTINGS_JSON OUTPUT_JSON
import {readFileSync, readdirSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

const [folder, settingsFile, outputFile] = process.argv.slice(2);
const settings = JSON.parse(readFileSync(settingsFile, 'utf8'));
const fields = (line) => line.split(/\s+/).filter((field) => field !== '');
const isMetafile = (name) => name === 'metafile' || name.endsWith('.meta');

const machines = [];
const texts = {};
const metafiles = readdirSync(folder).filter(isMetafile).sort((a, b) =>
    (a === 'metafile' ? '' : a).localeCompare(b === 'metafile' ? '' : b));
for (const metafile of metafiles) {
  const rows = readFileSync(join(folder, metafile), 'utf8').split('\n');
  rows.forEach((row, k) => {
    const names = fields(row);
    if (names.length < 6) return;
    for (const name of [names[0], ...names.slice(2)]) {
      texts[name] ??= readFileSync(join(folder, name), 'utf8');
    }
    const title = texts[names[0]].split('\n')[0].trim();
    machines.push({title: `${title} (${metafile} #${k + 1})`, metafile, number: k + 1, row,
                   settings: settings[metafile] || {}});
  });
}
writeFileSync(outputFile, JSON.stringify({machines, texts}));
