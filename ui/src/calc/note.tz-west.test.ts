import { timeZoneCases } from "./timezone.cases";

// Eleven hours behind UTC: a late local evening is already the next UTC day.
timeZoneCases("Pacific/Pago_Pago");
