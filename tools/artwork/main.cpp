// Renders artwork described by a manifest. Each line:
//
//   <name> <width>[x<height>] [svg=<file>] [KEY=VALUE ...] [frames=N] [_X ...]
//
// The picture comes from <file>.svg (default <name>.svg) in the SVG folder,
// with every "{KEY}" replaced by VALUE. It is written as <name>.png at the
// size in points and <name>@2x.png at twice that. Each _X token adds the
// variant <name>_X made by one of the skin's colour rules, which repaint the
// glyph ink #595959: _G disabled grey, _O roll-over orange, _C pressed (a
// darker orange), _S selected green. frames=N writes <name>0 ... <name>N-1
// instead, frame i turned by i * 360 / N degrees about the centre.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <optional>

namespace {

const QString kInk = QStringLiteral("#595959");

const std::map<QString, QString> kVariantInks = {
    {"_G", "#bfbfbf"},
    {"_O", "#ffa200"},
    {"_C", "#cc8200"},
    {"_S", "#36ab8b"},
};

struct Output {
    QString name;
    std::optional<QString> ink;
    qreal turn = 0.0;
};

bool fail(const QString& message) {
    std::fprintf(stderr, "qx-artwork: %s\n", qPrintable(message));
    return false;
}

bool render(const QByteArray& svg, QSizeF size, const Output& out, const QString& folder) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        return fail(out.name + ": the SVG does not parse");
    }
    for (int scale : {1, 2}) {
        QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.scale(scale, scale);
        if (out.turn != 0.0) {
            painter.translate(size.width() / 2, size.height() / 2);
            painter.rotate(out.turn);
            painter.translate(-size.width() / 2, -size.height() / 2);
        }
        renderer.render(&painter, QRectF(QPointF(), size));
        painter.end();
        const QString path = folder + '/' + out.name + (scale == 2 ? "@2x.png" : ".png");
        if (!image.save(path)) {
            return fail("cannot write " + path);
        }
    }
    return true;
}

bool renderLine(const QString& line, const QString& svgFolder, const QString& outFolder) {
    const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
    if (fields.size() < 2) {
        return fail("line without a size: " + line);
    }
    const QString name = fields[0];
    const QStringList side = fields[1].split('x');
    const qreal width = side[0].toDouble();
    const qreal height = side.size() > 1 ? side[1].toDouble() : width;
    if (width <= 0 || height <= 0) {
        return fail(name + ": bad size " + fields[1]);
    }

    QString source = name;
    int frames = 0;
    std::map<QString, QString> substitutions;
    QStringList variants;
    for (const QString& field : fields.mid(2)) {
        if (field.startsWith("svg=")) {
            source = field.mid(4);
        } else if (field.startsWith("frames=")) {
            frames = field.mid(7).toInt();
        } else if (field.startsWith('_')) {
            if (kVariantInks.count(field) == 0) {
                return fail(name + ": unknown variant " + field);
            }
            variants.push_back(field);
        } else if (field.contains('=')) {
            substitutions[field.section('=', 0, 0)] = field.section('=', 1);
        } else {
            return fail(name + ": unknown field " + field);
        }
    }

    QFile file(svgFolder + '/' + source + ".svg");
    if (!file.open(QIODevice::ReadOnly)) {
        return fail("cannot read " + file.fileName());
    }
    QString svg = QString::fromUtf8(file.readAll());
    for (const auto& [key, value] : substitutions) {
        svg.replace('{' + key + '}', value);
    }

    std::vector<Output> outputs;
    if (frames > 0) {
        for (int i = 0; i < frames; ++i) {
            outputs.push_back({name + QString::number(i), std::nullopt, 360.0 * i / frames});
        }
    } else {
        outputs.push_back({name, std::nullopt, 0.0});
        for (const QString& v : variants) {
            outputs.push_back({name + v, kVariantInks.at(v), 0.0});
        }
    }
    for (const Output& out : outputs) {
        QString text = svg;
        if (out.ink) {
            text.replace(kInk, *out.ink, Qt::CaseInsensitive);
        }
        if (!render(text.toUtf8(), QSizeF(width, height), out, outFolder)) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qx-artwork <manifest> <svg folder> <output folder>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen"); // a build step needs no display
    }
    QGuiApplication app(argc, argv);
    QFile manifest(QString::fromLocal8Bit(argv[1]));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "qx-artwork: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextStream lines(&manifest);
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        if (!renderLine(line, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]))) {
            return 1;
        }
    }
    return 0;
}
