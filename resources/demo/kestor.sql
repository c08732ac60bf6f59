-- For the Kestor demo, run as SYSTEM: a scheduler job that comes back every few seconds, so that the
-- scheduler's page has a job with its runs.
BEGIN
    DBMS_SCHEDULER.CREATE_JOB('DEMO_OSVEZI', 'PLSQL_BLOCK', 'begin dbms_lock.sleep(1); end;', 0, NULL,
        'FREQ=SECONDLY;INTERVAL=5', NULL, NULL, TRUE, FALSE, 'Demo: vsakih 5 sekund');
END;
/
