// Writes a CSV of about `bytes` bytes with 12 columns fast, for tests and measurements that need a
// big file. Returns the number of data rows.
import { closeSync, openSync, writeSync } from 'node:fs';

export const header = 'id,date,category,amount,quantity,customer,email,city,description,price,active,score\n';

export function writeBigCsv(path, bytes) {
  const file = openSync(path, 'w');
  writeSync(file, header);
  let written = header.length;
  let rows = 0;
  while (written < bytes) {
    const lines = [];
    for (let i = 0; i < 10000; i++, rows++) {
      lines.push(`${rows},2024-0${1 + (rows % 9)}-1${rows % 10},Hardware,${(rows * 7.31) % 5000},${rows % 500},` +
        `Alpha Beta,alpha${rows % 997}@example.com,Kraków,"report, ""quarterly"" review ${rows}",` +
        `${(rows % 999) / 7},true,${rows % 100}.5\n`);
    }
    const chunk = lines.join('');
    writeSync(file, chunk);
    written += Buffer.byteLength(chunk);
  }
  closeSync(file);
  return rows;
}
