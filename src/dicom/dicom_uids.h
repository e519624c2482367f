// The DICOM UIDs the writer uses, each written once: storage SOP classes,
// transfer syntaxes and a well-known frame of reference.
#pragma once

// Storage SOP classes.
inline constexpr char SecondaryCaptureSopClassUid[] = "1.2.840.10008.5.1.4.1.1.7";
inline constexpr char VideoPhotographicSopClassUid[] = "1.2.840.10008.5.1.4.1.1.77.1.4.1";
inline constexpr char OphthalmicPhotography8BitSopClassUid[] = "1.2.840.10008.5.1.4.1.1.77.1.5.1";
inline constexpr char OphthalmicPhotography16BitSopClassUid[] = "1.2.840.10008.5.1.4.1.1.77.1.5.2";

// Transfer syntaxes of native pixel data: each sample as it is, in the byte
// order of the data set.
inline constexpr char ImplicitVrLittleEndianTransferSyntaxUid[] = "1.2.840.10008.1.2";
inline constexpr char ExplicitVrLittleEndianTransferSyntaxUid[] = "1.2.840.10008.1.2.1";

// Transfer syntaxes of encapsulated pixel data.
inline constexpr char JpegBaselineTransferSyntaxUid[] = "1.2.840.10008.1.2.4.50";
inline constexpr char JpegExtendedTransferSyntaxUid[] = "1.2.840.10008.1.2.4.51";
// Retired from the standard but the only syntax that names a progressive stream.
inline constexpr char JpegFullProgressionTransferSyntaxUid[] = "1.2.840.10008.1.2.4.55";
inline constexpr char JpegLosslessTransferSyntaxUid[] = "1.2.840.10008.1.2.4.57";
inline constexpr char JpegLosslessFirstOrderTransferSyntaxUid[] = "1.2.840.10008.1.2.4.70";
inline constexpr char JpegLsLosslessTransferSyntaxUid[] = "1.2.840.10008.1.2.4.80";
inline constexpr char Mpeg2MainTransferSyntaxUid[] = "1.2.840.10008.1.2.4.100";
inline constexpr char Mpeg4HighTransferSyntaxUid[] = "1.2.840.10008.1.2.4.102";

// The well-known synchronization frame of reference of Coordinated Universal Time.
inline constexpr char UtcSynchronizationFrameOfReferenceUid[] = "1.2.840.10008.15.1.1";
