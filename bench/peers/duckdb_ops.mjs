// The peer for the core benchmarks: DuckDB (through @duckdb/node-api) on the same CSV, loaded with
// every column as text and limited to 2 threads. Each operation is timed on its own, after the
// load; one JSON line per operation: {"peer":"duckdb","op":...,"seconds":...,"cpu_s":...,"result":...},
// where cpu_s is the CPU time of the whole process (every DuckDB thread), which a busy machine
// does not inflate the way it does the wall time.
//
// Usage: node bench/peers/duckdb_ops.mjs FILE.csv
import { DuckDBInstance } from '@duckdb/node-api';

const file = process.argv[2];
if (!file) {
  console.error('usage: node duckdb_ops.mjs FILE.csv');
  process.exit(2);
}

const instance = await DuckDBInstance.create(':memory:', { threads: '2' });
const db = await instance.connect();

async function timed(op, sql) {
  const start = process.hrtime.bigint();
  const cpuStart = process.cpuUsage();
  const reader = await db.runAndReadAll(sql);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const cpu = process.cpuUsage(cpuStart);
  const cpuSeconds = (cpu.user + cpu.system) / 1e6;
  const rows = reader.getRows();
  const result = rows.length === 1 ? rows[0].map((v) => (typeof v === 'bigint' ? Number(v) : v)) : rows.length;
  console.log(JSON.stringify({ peer: 'duckdb', op, seconds: Number(seconds.toFixed(4)), cpu_s: Number(cpuSeconds.toFixed(4)), result }));
}

const quoted = `'${file.replaceAll("'", "''")}'`;
await timed('load', `CREATE TABLE t AS SELECT * FROM read_csv(${quoted}, header = true, all_varchar = true)`);

// Sorts compute the permutation only, as the editor's sort does: the rowids in sorted order, with
// blanks (NULL or empty after trimming) last and ties in storage order.
await timed('sort_numeric', `CREATE OR REPLACE TEMP TABLE perm AS SELECT rowid AS r FROM t
  ORDER BY TRY_CAST(trim(amount) AS DOUBLE) NULLS LAST, rowid`);
await timed('sort_text', `CREATE OR REPLACE TEMP TABLE perm AS SELECT rowid AS r FROM t
  ORDER BY lower(customer) NULLS LAST, rowid`);
await timed('filter_contains_one_column', `SELECT count(*) FROM t WHERE description ILIKE '%urgent%'`);
await timed('filter_contains_all_columns', `SELECT count(*) FROM t WHERE ${[
  'id', 'date', 'category', 'amount', 'quantity', 'customer', 'email', 'city', 'description', 'price', 'active',
  'score'].map((c) => `${c} ILIKE '%zebra%'`).join(' OR ')}`);
await timed('describe_numeric', `SELECT count(x), avg(x), median(x), stddev_samp(x), min(x), max(x), sum(x)
  FROM (SELECT TRY_CAST(amount AS DOUBLE) AS x FROM t)`);
await timed('csv_write', `COPY t TO '/tmp/veldra-duckdb-peer.csv' (HEADER, DELIMITER ',')`);
